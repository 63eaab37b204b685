// The frames between a control and its server.
#include <gtest/gtest.h>

#include "vism/MServerProtocol.h"

namespace {

// One status character followed by the entries as given, with no separators between them.
std::string Header(char Status, const std::vector<std::string>& Entries)
{
    std::string header(1, Status);
    for (const auto& entry : Entries)
        header += entry;
    return header;
}

TEST(MServerProtocol, RequestCarriesKindLengthsAndValues)
{
    TMRequest request;
    request.Function = true;
    request.Code = "$$F^X";
    request.Registers[0] = std::string("a\0\n", 3);
    request.Registers[9] = "z";
    const std::string frame = EncodeRequest(request);
    // The kind letter comes first, then 8-digit decimal lengths: the code's 5 bytes, register 0's
    // 3 bytes, then 0 for the empty register 1.
    EXPECT_EQ(frame.substr(0, 1 + 3 * 8), "F000000050000000300000000");
    // The field at offset 1+10*8 is the eleventh length, the one for register 9, which holds 1
    // byte.
    EXPECT_EQ(frame.substr(1 + 10 * 8, 8), "00000001");
    // After the 11 length fields (the code and ten registers) the bytes follow unchanged, NULs
    // included.
    EXPECT_EQ(frame.substr(1 + 11 * 8), std::string("$$F^Xa\0\nz", 9));
    request.Function = false;
    EXPECT_EQ(EncodeRequest(request)[0], 'C');
}

TEST(MServerProtocol, RequestInARow_HasItsKindInLowerCase)
{
    TMRequest request;
    request.Code = "S P1=1";
    const std::string alone = EncodeRequest(request);
    const std::string inARow = EncodeRequest(request, true);
    EXPECT_EQ(inARow[0], 'c');
    EXPECT_EQ(inARow.substr(1), alone.substr(1));
    request.Function = true;
    EXPECT_EQ(EncodeRequest(request, true)[0], 'f');
}

TEST(MServerProtocol, LiteralValues_StayOutOfTheFrame)
{
    TMRequest request;
    request.Code = "S P1=$$LIT^TRVSRV(1)";
    request.Registers[3] = "r";
    const std::string without = EncodeRequest(request);
    request.Literals = {"one", std::string("t\0o", 3)};
    EXPECT_EQ(EncodeRequest(request), without);
    EXPECT_EQ(without.substr(1 + 11 * 8), request.Code + "r");
}

TEST(MServerProtocol, AnswerSplitsIntoErrorResultAndRegisters)
{
    // Each entry is a present flag followed by an 8-digit length. Entry 0 is the error and entry 1
    // the result, which is present but empty; entries 2 to 11 are registers 0 to 9. The body size
    // is 3+0+2=5.
    std::vector<std::string> entries(12, "000000000");
    entries[0] = "100000003";
    entries[1] = "100000000";
    entries[3] = "100000002";
    const auto header = DecodeAnswerHeader(Header('1', entries));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->BodySize(), 5u);
    const TMAnswer answer = DecodeAnswer(*header, "errP1");
    EXPECT_TRUE(answer.Failed);
    EXPECT_EQ(answer.ErrorText, "err");
    EXPECT_EQ(answer.Result, std::string());
    EXPECT_FALSE(answer.Registers[0]);
    EXPECT_EQ(answer.Registers[1], "P1");
}

TEST(MServerProtocol, MalformedAnswerHeaders_AreRejected)
{
    const std::vector<std::string> good(12, "000000000");
    EXPECT_TRUE(DecodeAnswerHeader(Header('0', good)));
    EXPECT_FALSE(DecodeAnswerHeader(Header('2', good)));
    EXPECT_FALSE(DecodeAnswerHeader(Header('0', good).substr(1)));
    auto bad = good;
    // Rejected: a flag of 2 with a non-digit length, a length of 99999999, and a non-digit inside
    // the length.
    bad[4] = "20000000x";
    EXPECT_FALSE(DecodeAnswerHeader(Header('0', bad)));
    bad[4] = "100000000";
    bad[5] = "199999999";
    EXPECT_FALSE(DecodeAnswerHeader(Header('0', bad)));
    bad[5] = "1000000x1";
    EXPECT_FALSE(DecodeAnswerHeader(Header('0', bad)));
}

} // namespace
