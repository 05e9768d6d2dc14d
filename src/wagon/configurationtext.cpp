/*
 * Builds the configuration in a local message, in stages: parse, check the strings, apply the
 * simulation switch, and only then hand the result to the caller.
 */
#include "wagon/configurationtext.h"

#include "wagon/schemautf8.h"
#include "wagon/wagontraces.h"

#include "WagonConfiguration.pb.h"

#include <google/protobuf/text_format.h>

#include <QByteArray>
#include <QDebug>

namespace KX {

bool readConfigurationText(const QByteArray &document, bool simulate,
                           dornbeck::protobuf::Configuration *configuration)
{
    // For the bytes "ab\0cd" nul is 2 and two bytes are parsed; without a NUL indexOf gives -1 and
    // size() is used.
    const int nul = document.indexOf('\0');
    const int length = nul < 0 ? document.size() : nul;

    dornbeck::protobuf::Configuration parsed;
    google::protobuf::TextFormat::Parser parser;
    if (!parser.ParseFromString(std::string(document.constData(), std::size_t(length)), &parsed))
        return false;
    const std::string badField = invalidUtf8Field(parsed);
    if (!badField.empty()) {
        qCWarning(lcWagon).noquote() << "Wagon configuration: the text of" << QString::fromStdString(badField)
                                     << "is not valid UTF-8";
        return false;
    }
    if (simulate) {
        for (dornbeck::protobuf::Cabinet &cabinet : *parsed.mutable_cabinet()) {
            if (cabinet.has_control_cabinet())
                cabinet.mutable_control_cabinet()->set_simulate_bus(true);
        }
    }
    // Comes after the last return false; the caller's former content moves into parsed and is
    // freed with it.
    configuration->Swap(&parsed);
    return true;
}

} // namespace KX
