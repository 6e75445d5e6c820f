/*
 * Builds the message for one entry of the tables, logs its hex text and hands it to the link
 * together with the context's guard. Both functions only read the tables, so a caller stores the
 * new value or flag there first.
 */
#include "parameter_sender.h"

#include "parameter_tables.h"

#include "core/editor_context.h"
#include "protocol/messages.h"

void sendParameterValue(UsbLink& link, EditorContext& context, const ParameterTables& tables,
                        int index, const char* kind)
{
    // value() yields 0 for an index past the list, so while no values are known the word for 0
    // goes out.
    const PedalMessage message = PedalMessages::parameter(
        tables.descriptor.parameterAddresses[size_t(index)],
        tables.parameterWord(index, tables.parameterValues.value(index)), tables.isPot(index));
    context.log.write(
        QStringLiteral("data sent %1 %2: %3").arg(QLatin1String(kind)).arg(index).arg(message.hex));
    sendPedalMessage(link, context.guard, message);
}

void sendReverseFlag(UsbLink& link, EditorContext& context, const ParameterTables& tables,
                     int index)
{
    const PedalMessage message = PedalMessages::reverse(tables.reverseFlags[size_t(index)] == 1, index);
    context.log.write(message.hex);
    sendPedalMessage(link, context.guard, message);
}
