#pragma once

class QUrl;
class QWebEngineProfile;

// A profile of its own for the description pages: off the record (nothing
// of a page, cookies, storage or service workers, is kept on disk or shared
// with another view). The first one made starts the web engine for the
// process, with the switches of webEngineSwitches() for `descriptionFolder`
// added to those the environment gives: the engine reads them only then, so
// the folder's server of the first view stays the only one it reaches.
// The caller owns the profile and deletes it after its pages.
QWebEngineProfile* makeDescriptionProfile(const QUrl& descriptionFolder);
