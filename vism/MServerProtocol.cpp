/*
 * Builds request frames for the M server and reads its answers in two steps: DecodeAnswerHeader
 * checks the fixed 109-byte header, its BodySize tells the reader how many body bytes follow, and
 * DecodeAnswer cuts that body into error text, result and registers. Every length travels as
 * exactly eight decimal digits.
 */
#include "vism/MServerProtocol.h"

namespace {

constexpr size_t LengthDigits = 8;

// Only ASCII digits pass, and eight digits cannot overflow size_t.
std::optional<size_t> ParseLength(std::string_view Digits)
{
    size_t value = 0;
    for (char c : Digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value;
}

void AppendLength(std::string& Frame, size_t Length)
{
    char digits[LengthDigits];
    // Fills from the last digit back, zero-padded: 42 gives 00000042.
    for (size_t i = LengthDigits; i-- > 0; Length /= 10)
        digits[i] = static_cast<char>('0' + Length % 10);
    Frame.append(digits, LengthDigits);
}

} // namespace

std::string EncodeRequest(const TMRequest& Request, bool Awake)
{
    std::string frame(1, Request.Function ? (Awake ? 'f' : 'F') : (Awake ? 'c' : 'C'));
    size_t total = Request.Code.size();
    for (const auto& value : Request.Registers)
        total += value.size();
    // One kind byte plus eleven lengths (code, P0 to P9) come before the values.
    frame.reserve(1 + 11 * LengthDigits + total);
    AppendLength(frame, Request.Code.size());
    for (const auto& value : Request.Registers)
        AppendLength(frame, value.size());
    frame += Request.Code;
    for (const auto& value : Request.Registers)
        frame += value;
    return frame;
}

size_t TMAnswerHeader::BodySize() const
{
    size_t total = 0;
    for (const auto& length : Lengths)
        total += length.value_or(0);
    return total;
}

std::optional<TMAnswerHeader> DecodeAnswerHeader(std::string_view Header)
{
    if (Header.size() != AnswerHeaderSize || (Header[0] != '0' && Header[0] != '1'))
        return std::nullopt;
    TMAnswerHeader decoded;
    decoded.Failed = Header[0] == '1';
    for (size_t i = 0; i < decoded.Lengths.size(); ++i) {
        // Entry i is a flag byte and eight digits at offset 1 + 9i, so the result's entry (i = 1)
        // spans bytes 10 to 18.
        const std::string_view entry = Header.substr(1 + i * 9, 9);
        const auto length = ParseLength(entry.substr(1));
        if (!length || (entry[0] != '0' && entry[0] != '1') || *length > MaxMStringLength)
            return std::nullopt;
        // The digits are checked even when the flag marks the value undefined; only a defined
        // entry gets a length.
        if (entry[0] == '1')
            decoded.Lengths[i] = *length;
    }
    return decoded;
}

TMAnswer DecodeAnswer(const TMAnswerHeader& Header, std::string_view Body)
{
    TMAnswer answer;
    answer.Failed = Header.Failed;
    std::array<std::optional<std::string>, 12> values;
    size_t at = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!Header.Lengths[i])
            continue;
        // Defined values sit back to back in entry order, so the offset moves only past defined
        // ones.
        values[i] = std::string(Body.substr(at, *Header.Lengths[i]));
        at += *Header.Lengths[i];
    }
    answer.ErrorText = values[0].value_or(std::string());
    answer.Result = std::move(values[1]);
    for (size_t i = 0; i < answer.Registers.size(); ++i)
        answer.Registers[i] = std::move(values[i + 2]);
    return answer;
}
