#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Where the information window's view may go and what it may load, kept
// apart from the web engine so that the rules are tested with plain
// addresses. The description folder is the server folder of the effect
// pages; it is empty while the editor shows a page of its own.

// Whether `url` is a page below the description folder: same scheme, host
// and port, and a path below the folder's as it is sent to the server. An
// encoded slash or backslash (%2F, %5C) or a dot segment (also as %2E) is
// refused anywhere in the path: a server that decodes them would serve a
// page outside the folder.
bool isDescriptionPage(const QUrl& url, const QUrl& descriptionFolder);

// Whether a frame or a resource a description page asks for may be loaded:
// only from the description folder's server (same scheme, host and port),
// and nothing at all while the editor's own page is shown.
bool mayLoadIntoPage(const QUrl& url, const QUrl& descriptionFolder);

// Only web addresses leave the editor for the system browser: a page of the
// server must not start whatever program handles another scheme.
bool opensInBrowser(const QUrl& url);

// The web engine's switches that keep it off the network but for the
// description folder's server, for the whole process: it is given them once,
// as it starts. What a page's request filter cannot see, or sees only after
// the request has gone (shared and service workers' connections, a redirect
// to another host, WebRTC), then reaches nothing else:
// - every connection goes through a proxy that cannot exist (port 0 of this
//   machine, where no program can listen), but those to the server's host,
//   with this machine's own addresses not passed by;
// - WebRTC sends no UDP that does not go through that proxy;
// - shared workers do not exist (service workers are the filter's matter:
//   their scripts are refused).
// With no folder nothing is passed by.
QStringList webEngineSwitches(const QUrl& descriptionFolder);

// The editor's own page (a built-in description or a message) with a
// content policy in front that lets it load nothing and run no script: its
// text comes from the editor, but nothing in it should reach the network.
QString withoutNetwork(const QString& html);
