/*
 * Finds text in a protobuf message that is not valid UTF-8. A walk by reflection visits the fields
 * that are set and descends into sub-messages, handing each string to a byte-level check. The
 * first failure ends the walk, and its field name is passed up unchanged through the recursion,
 * with an empty result meaning that nothing was found.
 */
#include "wagon/schemautf8.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

namespace KX {

bool isValidUtf8(const char *data, std::size_t size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const unsigned char *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out because they could only encode values below 0x80, which fit in
        // one byte. They fall to the final else, as does a stray continuation byte.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // overlong
            else if (c == 0xED)
                high = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90; // overlong
            else if (c == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        // Must come before p[1] is read, since the sequence may be cut off by the end of the data.
        if (end - p < length)
            return false;
        // For E0 the range starts at A0, so E0 A0 80 (U+0800) passes and E0 9F BF is refused.
        if (p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += length;
    }
    return true;
}

std::string invalidUtf8Field(const google::protobuf::Message &message)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *reflection = message.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    // Lists only fields that are set, ordered by field number, which decides which one counts as
    // first.
    reflection->ListFields(message, &fields);
    // Reflection may place a string here and return a reference to it, so each text is checked
    // before the next call.
    std::string scratch;
    for (const FieldDescriptor *field : fields) {
        if (field->type() == FieldDescriptor::TYPE_STRING) {
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int i = 0; i < count; ++i) {
                    const std::string &text =
                        reflection->GetRepeatedStringReference(message, field, i, &scratch);
                    if (!isValidUtf8(text.data(), text.size()))
                        return field->full_name();
                }
            } else {
                const std::string &text = reflection->GetStringReference(message, field, &scratch);
                if (!isValidUtf8(text.data(), text.size()))
                    return field->full_name();
            }
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // Reflection presents map entries as repeated messages, so this branch reaches their
            // keys and values too.
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int i = 0; i < count; ++i) {
                    std::string inner = invalidUtf8Field(reflection->GetRepeatedMessage(message, field, i));
                    if (!inner.empty())
                        return inner;
                }
            } else {
                std::string inner = invalidUtf8Field(reflection->GetMessage(message, field));
                if (!inner.empty())
                    return inner;
            }
        }
    }
    return {};
}

} // namespace KX
