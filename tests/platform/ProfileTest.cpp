// The profile (INI file) functions: reading with Windows' matching, defaults and trimming,
// writing that keeps the rest of the file and never leaves it half-written, also where its
// folder takes no new file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProfileFolders.h"
#include "platform/Profile.h"
#include "support/ChildProcess.h"
#include "support/ParamNames.h"
#include "support/TempWorkingDir.h"

namespace {

// Passed as the buffer size to each read; the length cases show a read keeps at most one byte less
// than this, so values here may run to 2047 bytes.
constexpr size_t Buffer = 2048;

// Each read case looks up one key in this text. It holds a duplicate Porta, blanks around a key
// and its value, an empty value, quoted values, an unbalanced quote, a semicolon inside a value, a
// commented key, a line without '=', a section name with blanks, sections differing from a lookup
// only in case, an empty section, and a second [Balanca].
const char* const Sample = "; settings of the scale\n"
                           "[Balanca]\n"
                           "Porta=COM3\n"
                           "  BaudRate =  4800  \n"
                           "ByteSize=\n"
                           "StopBits=\"1,5\"\n"
                           "SepDecimal=' '\n"
                           "Unbalanced=\"abc\n"
                           "Inline=1 ; stays in the value\n"
                           ";Commented=5\n"
                           "NoEquals\n"
                           "Porta=COM4\n"
                           "[ Terminal ]\n"
                           "Terminal=T01\n"
                           "[namespace]\n"
                           "NameSpace=PROD\n"
                           "[Empty]\n"
                           "[Balanca]\n"
                           "Extra=second section of the name\n";

// One lookup: the section and key as the caller spells them, the default passed in, and the text
// the read must give back.
struct ReadCase {
    std::string section, key, defaultValue, expected;
};

// Lets gtest show a case by what it asks and expects rather than as raw bytes when a case fails.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << "[" << c.section << "] " << c.key << " default " << Printable(c.defaultValue) << " is "
         << Printable(c.expected);
}

// Each case gets its own TempWorkingDir, so every lookup reads a freshly written mirtal.ini that
// no other case touched.
class ProfileRead : public ::testing::TestWithParam<ReadCase> {
protected:
    TempWorkingDir dir;
};

TEST_P(ProfileRead, FindsValuesAsWindowsDoes)
{
    const ReadCase& c = GetParam();
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, Sample);
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.defaultValue, Buffer, file), c.expected);
}

// Runs every read case again with CRLF line ends, so a '\r' before the line end must neither enter
// a value nor stop a section or key from matching; "Porta=COM3\r\n" must still read "COM3".
TEST_P(ProfileRead, ReadsCrlfFilesAlike)
{
    const ReadCase& c = GetParam();
    const std::string file = dir.Path("mirtal.ini");
    std::string crlf;
    // Each '\n' of Sample becomes "\r\n"; all other bytes are copied unchanged.
    for (char character : std::string(Sample))
        crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
    WriteFileBytes(file, crlf);
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, c.defaultValue, Buffer, file), c.expected);
}

// "  BaudRate =  4800  " reads 4800, so blanks go from both sides of key and value. One pair of
// double or single quotes around a value is stripped, an unbalanced one stays, and a ';' inside a
// value is kept. "[ Terminal ]" answers to "Terminal", and case never matters in section or key
// names.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileRead,
    ::testing::Values(ReadCase{"Balanca", "Porta", "COM1", "COM3"}, // the first of two keys
                      ReadCase{"BALANCA", "pOrTa", "COM1", "COM3"},
                      ReadCase{"Balanca", "BaudRate", "9600", "4800"},
                      ReadCase{"Balanca", "ByteSize", "8", ""}, // present and empty: no default
                      ReadCase{"Balanca", "StopBits", "1", "1,5"},
                      ReadCase{"Balanca", "SepDecimal", "", " "},
                      ReadCase{"Balanca", "Unbalanced", "", "\"abc"},
                      ReadCase{"Balanca", "Inline", "", "1 ; stays in the value"},
                      ReadCase{"Balanca", "Commented", "none", "none"},
                      ReadCase{"Balanca", ";Commented", "none", "none"},
                      ReadCase{"Balanca", "NoEquals", "none", "none"},
                      ReadCase{"Balanca", "Terminal", "none", "none"},
                      ReadCase{"Balanca", "Extra", "none", "none"}, // only the first section of a name
                      ReadCase{"Terminal", "Terminal", "", "T01"},
                      ReadCase{"Namespace", "NameSpace", "SISTEMAS", "PROD"},
                      ReadCase{"Namespace", "Namespace", "SISTEMAS", "PROD"},
                      ReadCase{"Empty", "Key", "d", "d"},
                      ReadCase{"Missing", "Key", "d", "d"},
                      ReadCase{"Missing", "Key", "", ""},
                      ReadCase{"Missing", "Key", "  d e  ", "  d e"}), // the default's trailing blanks go
    [](const auto& Info) {
        // gtest needs each generated name to be unique. The expected value takes no part in the
        // name, so section, key and default together must tell the cases apart.
        const ReadCase& c = Info.param;
        return NamePart(c.section) + "__" + NamePart(c.key) + "__" + NamePart(c.defaultValue);
    });

// Neither a missing file nor a missing folder is an error for a read: both give the default.
TEST(ProfileRead, GivesTheDefaultWithoutAFile)
{
    TempWorkingDir dir;
    EXPECT_EQ(GetPrivateProfileStringA("Balanca", "Porta", "COM1", Buffer, dir.Path("absent.ini")), "COM1");
    EXPECT_EQ(GetPrivateProfileStringA("Balanca", "Porta", "COM1", Buffer, dir.Path("nodir/absent.ini")), "COM1");
}

// An editor may save a UTF-8 byte-order mark before the first line; it is no part of the
// line, while the same bytes anywhere else are.
TEST(ProfileRead, PassesOverAByteOrderMarkBeforeTheFirstLine)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    // Each line-end style is tried, so the mark is skipped whether the first line ends in "\n" or
    // "\r\n".
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        // The same three bytes stand before the first header and again before "[B]", so one file
        // tests both positions.
        WriteFileBytes(file, "\xEF\xBB\xBF[Balanca]" + lineEnd + "QtdeDecGrava=3" + lineEnd + "\xEF\xBB\xBF[B]" +
                                 lineEnd + "n=2" + lineEnd);
        // The leading mark is dropped, so "[Balanca]" is still read as a section header.
        EXPECT_EQ(GetPrivateProfileStringA("Balanca", "QtdeDecGrava", "-1", Buffer, file), "3") << Printable(lineEnd);
        // Mid-file the mark stays part of the line, so that line is no "[B]" header and n is not
        // found.
        EXPECT_EQ(GetPrivateProfileStringA("B", "n", "none", Buffer, file), "none") << Printable(lineEnd);
    }
}

// A path in Windows form with backslashes resolves against the working directory. A file of the
// same name at the top and in conf shows the backslash is taken as a folder separator, not as part
// of a name.
TEST(ProfileRead, TakesWindowsStylePathsRelativeToTheWorkingDirectory)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    std::filesystem::create_directory(dir.Path("conf"));
    WriteFileBytes(dir.Path("conf/mirtal.ini"), "[A]\nk=sub\n");
    WriteFileBytes(dir.Path("mirtal.ini"), "[A]\nk=top\n");
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", Buffer, ".\\mirtal.ini"), "top");
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", Buffer, ".\\conf\\mirtal.ini"), "sub");
}

// The length of the value in the file, the buffer size passed to the read, and how many leading
// bytes of the value the read must return.
struct LengthCase {
    size_t valueLength, size, expectedLength;
};

void PrintTo(const LengthCase& c, std::ostream* out)
{
    *out << c.valueLength << " bytes, buffer of " << c.size << ", keeps " << c.expectedLength;
}

class ProfileReadLength : public ::testing::TestWithParam<LengthCase> {};

// The value cycles through 'a'..'z', so a cut at the wrong place shows up as a different string,
// not just a different length.
TEST_P(ProfileReadLength, KeepsAtMostOneLessThanTheBuffer)
{
    const LengthCase& c = GetParam();
    TempWorkingDir dir;
    std::string value;
    for (size_t i = 0; i < c.valueLength; ++i)
        value += static_cast<char>('a' + i % 26);
    WriteFileBytes(dir.Path("long.ini"), "[S]\nk=" + value + "\n");
    // The limit applies to a value found in the file.
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", c.size, dir.Path("long.ini")), value.substr(0, c.expectedLength));
    // The same limit applies to the default when the key is absent: with the whole value as
    // default, the read gives back the same prefix.
    EXPECT_EQ(GetPrivateProfileStringA("S", "absent", value, c.size, dir.Path("long.ini")),
              value.substr(0, c.expectedLength));
}

// A buffer of 2048 keeps 2047 bytes at most: 2046 and 2047 come back whole, while 2048 and 5000
// are cut to 2047. A buffer of 3 keeps 2, and a buffer of 1 or 0 keeps nothing.
INSTANTIATE_TEST_SUITE_P(Profile, ProfileReadLength,
                         ::testing::Values(LengthCase{2046, 2048, 2046}, LengthCase{2047, 2048, 2047},
                                           LengthCase{2048, 2048, 2047}, LengthCase{5000, 2048, 2047},
                                           LengthCase{5, 1, 0}, LengthCase{5, 0, 0}, LengthCase{5, 3, 2}),
                         [](const auto& Info) {
                             return "Value" + std::to_string(Info.param.valueLength) + "_Buffer" +
                                    std::to_string(Info.param.size);
                         });

// ---- integers -------------------------------------------------------------------------

struct IntegerCase {
    // The text handed to ProfileInteger.
    std::string text;
    // The number it must give, or nullopt where the text must be refused.
    std::optional<int32_t> expected;
};

void PrintTo(const IntegerCase& c, std::ostream* out)
{
    *out << Printable(c.text);
    if (c.expected)
        *out << " is " << *c.expected;
    else
        *out << " refused";
}

class ProfileIntegerTable : public ::testing::TestWithParam<IntegerCase> {};

// Decimal with an optional sign, and "0x"/"0X" hexadecimal with no sign, are the only accepted
// forms.
TEST_P(ProfileIntegerTable, AcceptsDecimalOrHexadecimalOnly)
{
    EXPECT_EQ(ProfileInteger(GetParam().text), GetParam().expected);
}

// "007" is decimal 7, not octal. Hex is taken as 32 bits and may wrap into the negatives, so
// "0xFFFFFFFF" is -1. Decimal must fit int32_t, so 2147483648 is refused. A blank on either side,
// a fraction, an exponent, trailing letters, two signs, a sign on hex, or hex beyond 32 bits
// refuses the whole text.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileIntegerTable,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"42", 42}, IntegerCase{"+7", 7}, IntegerCase{"-7", -7},
                      IntegerCase{"007", 7}, IntegerCase{"0x2", 2}, IntegerCase{"0X1f", 31},
                      IntegerCase{"0x7FFFFFFF", INT32_MAX}, IntegerCase{"0xFFFFFFFF", -1},
                      IntegerCase{"0x000000010", 16}, IntegerCase{"2147483647", INT32_MAX},
                      IntegerCase{"-2147483648", INT32_MIN}, IntegerCase{"0x100000000", std::nullopt},
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{"0x", std::nullopt}, IntegerCase{"x2", std::nullopt},
                      IntegerCase{"1.5", std::nullopt}, IntegerCase{"1,5", std::nullopt},
                      IntegerCase{"12abc", std::nullopt}, IntegerCase{" 5", std::nullopt},
                      IntegerCase{"5 ", std::nullopt}, IntegerCase{"+", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"+-5", std::nullopt}, IntegerCase{"-0x5", std::nullopt},
                      IntegerCase{"0x-5", std::nullopt}, IntegerCase{"0x+5", std::nullopt},
                      IntegerCase{"0xg", std::nullopt}, IntegerCase{"$10", std::nullopt},
                      IntegerCase{"1e3", std::nullopt}),
    [](const auto& Info) { return TestNameOf(Info.param.text); });

// ---- writing --------------------------------------------------------------------------

struct WriteCase {
    // The case's name for gtest, the whole file before the write, the write itself, and the whole
    // file expected after it, byte for byte.
    std::string name, before, section, key, value, after;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << "[" << c.section << "] " << c.key << "=" << Printable(c.value); }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// The whole file is compared, so any change to comments, blank lines, line ends or other keys
// fails the case. Reading back with "-" as default tells an empty value from a lost key.
TEST_P(ProfileWrite, ChangesOnlyTheKeyAndKeepsEveryOtherLine)
{
    const WriteCase& c = GetParam();
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, c.before);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file));
    EXPECT_EQ(ReadFileBytes(file), c.after);
    EXPECT_EQ(GetPrivateProfileStringA(c.section, c.key, "-", Buffer, file), c.value);
}

// Comments, a blank line between sections and two sections give the writer lines it must leave
// untouched.
const std::string Commented = "; scale\n[Balanca]\nPorta=COM1\n\n; the terminal\n[Terminal]\nTerminal=T1\n";

// A matched line is rebuilt as "Key=value" in the file's own spelling, its blanks gone. A new key
// goes after the last key of its section, before any blank line or comment that precedes the next
// section. New lines take the file's line end, and a missing final line end is supplied before
// appended lines.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileWrite,
    ::testing::Values(
        WriteCase{"KeyReplaced", Commented, "Balanca", "Porta", "COM2",
                  "; scale\n[Balanca]\nPorta=COM2\n\n; the terminal\n[Terminal]\nTerminal=T1\n"},
        WriteCase{"KeyMatchedWithoutCaseKeepsItsSpelling", "[NameSpace]\n  NameSpace = OLD \n", "namespace",
                  "Namespace", "NEW", "[NameSpace]\nNameSpace=NEW\n"},
        WriteCase{"KeyAddedAfterTheLastOfItsSection", Commented, "Balanca", "BaudRate", "9600",
                  "; scale\n[Balanca]\nPorta=COM1\nBaudRate=9600\n\n; the terminal\n[Terminal]\nTerminal=T1\n"},
        WriteCase{"KeyAddedToAnEmptySection", "[A]\n[B]\nx=1\n", "A", "k", "v", "[A]\nk=v\n[B]\nx=1\n"},
        WriteCase{"SectionAddedAtTheEnd", Commented, "BatIBC", "BatIBC", "ibc.bat",
                  Commented + "[BatIBC]\nBatIBC=ibc.bat\n"},
        WriteCase{"EmptyValue", "[A]\nk=v\n", "A", "k", "", "[A]\nk=\n"},
        WriteCase{"ValueOfLinesBeforeAnySectionUntouched", "k=top\n[A]\nk=v\n", "A", "k", "w", "k=top\n[A]\nk=w\n"},
        WriteCase{"EmptyFile", "", "A", "k", "v", "[A]\nk=v\n"},
        WriteCase{"CrlfKept", "; c\r\n[A]\r\nk=v\r\n", "A", "k", "w", "; c\r\n[A]\r\nk=w\r\n"},
        WriteCase{"CrlfForNewLines", "[A]\r\nk=v\r\n", "B", "n", "1", "[A]\r\nk=v\r\n[B]\r\nn=1\r\n"},
        WriteCase{"CrlfForAddedKey", "[A]\r\nk=v\r\n\r\n[B]\r\n", "A", "n", "1", "[A]\r\nk=v\r\nn=1\r\n\r\n[B]\r\n"},
        WriteCase{"NoFinalLineEndKept", "[A]\nk=v", "A", "k", "w", "[A]\nk=w"},
        WriteCase{"NoFinalLineEndAppended", "[A]\nk=v", "B", "n", "1", "[A]\nk=v\n[B]\nn=1\n"},
        WriteCase{"NoFinalCrlfAppended", "[A]\r\nk=v", "B", "n", "1", "[A]\r\nk=v\r\n[B]\r\nn=1\r\n"},
        WriteCase{"ByteOrderMarkKeptBeforeItsSection", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "w",
                  "\xEF\xBB\xBF[A]\nk=w\n"},
        WriteCase{"ByteOrderMarkKeptKeyAddedToItsSection", "\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\n", "A", "n", "1",
                  "\xEF\xBB\xBF[A]\r\nk=v\r\nn=1\r\n[B]\r\n"},
        WriteCase{"ByteOrderMarkAloneKept", "\xEF\xBB\xBF", "A", "k", "v", "\xEF\xBB\xBF[A]\nk=v\n"},
        WriteCase{"EightBitTextKept", "[A]\n; balan\xe7" "a\nk=v\n", "A", "k", "Informa\xe7\xe3o",
                  "[A]\n; balan\xe7" "a\nk=Informa\xe7\xe3o\n"}),
    NamedBy(&WriteCase::name));

// The new file is made with "\n" line ends. Its path in Windows form resolves against the working
// directory, as for reads.
TEST(ProfileWrite, CreatesAMissingFile)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    ASSERT_TRUE(WritePrivateProfileStringA("Balanca", "Porta", "COM2", ".\\mirtal.ini"));
    EXPECT_EQ(ReadFileBytes(dir.Path("mirtal.ini")), "[Balanca]\nPorta=COM2\n");
}

// The value is stored with its blanks; only reading trims them.
TEST(ProfileWrite, ReadsBackTrimmedAsWindowsDoes)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "  padded  ", file));
    EXPECT_EQ(ReadFileBytes(file), "[A]\nk=  padded  \n");
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", Buffer, file), "padded");
}

// A save gives the file back its 0640, not a mode made from the umask.
TEST(ProfileWrite, KeepsTheModeOfTheFile)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, "[A]\nk=v\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "w", file));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// POSIX ACLs of the file survive a save by its owner: entries that let other operators in
// stay, and none comes from the folder's default ACL. setfacl and getfacl are the package
// acl's.
struct AclCase {
    // The case's name for gtest.
    std::string name;
    std::string fileEntries;   // setfacl -m of the file; empty: no ACL
    std::string folderDefault; // setfacl -d -m of the folder; empty: none
};

void PrintTo(const AclCase& c, std::ostream* out)
{
    *out << "file " << Printable(c.fileEntries) << ", folder default " << Printable(c.folderDefault);
}

// Runs Command in a shell: its standard output, or a text starting "failed" when it fails.
std::string Shell(const std::string& Command)
{
    // stderr is merged into the pipe, so a failing command's message reaches the returned text.
    FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "failed to start: " + Command;
    std::string output;
    char buffer[256];
    // Reads until fread gives 0, at end of output or on an error.
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    // pclose gives the command's wait status, so any nonzero exit marks the text "failed". A
    // command that succeeds silently, as setfacl does, gives the empty text.
    return ::pclose(pipe) == 0 ? output : "failed: " + Command + ": " + output;
}

std::string AclOf(const std::string& Path)
{
    // Without the header, and with numeric ids, the text holds only the entries, so two calls on
    // the same file compare equal when the ACL is unchanged.
    return Shell("getfacl --omit-header --numeric --absolute-names '" + Path + "'");
}

class ProfileWriteKeepsTheAcl : public ::testing::TestWithParam<AclCase> {};

TEST_P(ProfileWriteKeepsTheAcl, OfTheFileItReplaces)
{
    const AclCase& c = GetParam();
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, "[A]\nk=v\n");
    // The mode is set before any ACL, so the entries and mask that setfacl builds start from 0640.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    if (!c.fileEntries.empty()) {
        ASSERT_EQ(Shell("setfacl -m " + c.fileEntries + " '" + file + "'"), "");
    }
    if (!c.folderDefault.empty()) {
        ASSERT_EQ(Shell("setfacl -d -m " + c.folderDefault + " '" + dir.Path("") + "'"), "");
    }
    // The ACL and the whole st_mode are taken after all setup and before the save, as the state
    // the save must keep.
    const std::string acl = AclOf(file);
    const mode_t mode = Status(file).st_mode;
    // Where getfacl cannot run, the test stops here instead of comparing two failure messages.
    ASSERT_FALSE(acl.starts_with("failed")) << acl;

    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "w", file));

    EXPECT_EQ(ReadFileBytes(file), "[A]\nk=w\n");
    // Equal texts mean the file's own entries survived and the folder's default ACL added none.
    EXPECT_EQ(AclOf(file), acl);
    // The whole st_mode is compared, so the file type bits must match too, not only the permission
    // bits.
    EXPECT_EQ(Status(file).st_mode, mode);
}

// The ids match ProfileGroupFolder's Group and Member numbers. "m::rw" sets the mask, so the group
// entry's rw takes effect. The last two cases put a default ACL on the folder that the saved file
// must not take.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileWriteKeepsTheAcl,
    ::testing::Values(AclCase{"AnOperatorsEntry", "u:4243:rw", ""},
                      AclCase{"EntriesOfAUserAndAGroup", "u:4243:r,g:4242:rw,m::rw", ""},
                      AclCase{"NoneFromTheFolder", "", "u:4243:rwx"},
                      AclCase{"TheFilesNotTheFolders", "u:4244:r", "u:4243:rwx"}),
    NamedBy(&AclCase::name));

// umask is put back before any assertion, so a failed write cannot leave the process with the
// test's mask.
TEST(ProfileWrite, GivesANewFileTheModeOfTheUmask)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    // With umask 022 the new file must be 0644, which is 0666 with the 022 bits cleared.
    const mode_t mask = ::umask(022);
    const bool written = WritePrivateProfileStringA("A", "k", "v", file);
    ::umask(mask);
    ASSERT_TRUE(written);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// The new text is written beside the file and renamed over it: a reader that opened the old
// file keeps reading the old text whole, and no other file is left behind.
TEST(ProfileWrite, ReplacesTheFileWhole)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    const std::string before = "[A]\nk=" + std::string(100000, 'x') + "\n";
    WriteFileBytes(file, before);
    // This stream is opened on the old file before the save and read only after it.
    std::ifstream openBefore(file, std::ios::binary);

    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "short", file));

    std::ostringstream seen;
    // Reading the stream after the save still gives all 100000 bytes of the old text. The stream
    // keeps the old inode, so a save that truncated and rewrote that inode would fail this check.
    seen << openBefore.rdbuf();
    EXPECT_EQ(seen.str(), before);
    EXPECT_EQ(ReadFileBytes(file), "[A]\nk=short\n");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path("")))
        names.push_back(entry.path().filename().string());
    // Only mirtal.ini may remain, so no file written beside it is left over.
    EXPECT_EQ(names, std::vector<std::string>{"mirtal.ini"});
}

// The link stays a link and only its target real.ini gets the new text.
TEST(ProfileWrite, WritesThroughASymbolicLink)
{
    TempWorkingDir dir;
    WriteFileBytes(dir.Path("real.ini"), "[A]\nk=v\n");
    std::filesystem::create_symlink("real.ini", dir.Path("mirtal.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "w", dir.Path("mirtal.ini")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("mirtal.ini")));
    EXPECT_EQ(ReadFileBytes(dir.Path("real.ini")), "[A]\nk=w\n");
}

// A link whose target is missing is saved as one whose target exists: the target is made,
// the link stays. A loop of links, or a target in a missing folder, is not written.
struct DanglingLinkCase {
    // The case's name for gtest.
    std::string name;
    std::vector<std::pair<std::string, std::string>> links; // name, target; the first is mirtal.ini
    // The path of the file the save must create, relative to the test's folder.
    std::string savedFile;                                  // none when the save fails
};

void PrintTo(const DanglingLinkCase& c, std::ostream* out) { *out << c.name; }

class ProfileWriteThroughADanglingLink : public ::testing::TestWithParam<DanglingLinkCase> {};

TEST_P(ProfileWriteThroughADanglingLink, WritesTheTargetOrNothing)
{
    const DanglingLinkCase& c = GetParam();
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    std::filesystem::create_directory(dir.Path("sub"));
    // A relative target resolves from the link's own folder, so sub/link.ini -> real.ini points at
    // sub/real.ini.
    for (const auto& [name, target] : c.links)
        std::filesystem::create_symlink(target.starts_with('@') ? dir.Path(target.substr(1)) : target, dir.Path(name));
    // The folder's names before the save, which a failed save must leave as they are.
    const std::vector<std::string> before = Entries(dir.Path(""));

    // The save's result must match whether the case expects a file to be made.
    EXPECT_EQ(WritePrivateProfileStringA("A", "k", "v", ".\\mirtal.ini"), !c.savedFile.empty());

    // Every link must still be a link, so no save may write the new file in place of a link.
    for (const auto& [name, target] : c.links)
        EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(name))) << name << " was replaced";
    // A failed save leaves no target, no half-made file and nothing in sub.
    if (c.savedFile.empty()) {
        EXPECT_EQ(Entries(dir.Path("")), before);
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path("sub")));
    } else {
        EXPECT_EQ(ReadFileBytes(dir.Path(c.savedFile)), "[A]\nk=v\n");
        // The value also reads back through the link by the same Windows-form path.
        EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", Buffer, ".\\mirtal.ini"), "v");
    }
}

// A target written "@name" is the absolute path of name in the test's folder.
INSTANTIATE_TEST_SUITE_P(
    Profile, ProfileWriteThroughADanglingLink,
    ::testing::Values(DanglingLinkCase{"TargetBeside", {{"mirtal.ini", "real.ini"}}, "real.ini"},
                      DanglingLinkCase{"TargetInAFolder", {{"mirtal.ini", "sub/real.ini"}}, "sub/real.ini"},
                      DanglingLinkCase{"AbsoluteTarget", {{"mirtal.ini", "@sub/real.ini"}}, "sub/real.ini"},
                      DanglingLinkCase{"LinkToALinkInAFolder",
                                       {{"mirtal.ini", "sub/link.ini"}, {"sub/link.ini", "real.ini"}},
                                       "sub/real.ini"},
                      DanglingLinkCase{"TargetInAMissingFolder", {{"mirtal.ini", "absent/real.ini"}}, ""},
                      DanglingLinkCase{"LoopOfLinks", {{"mirtal.ini", "other.ini"}, {"other.ini", "mirtal.ini"}}, ""}),
    NamedBy(&DanglingLinkCase::name));

// A file whose mode refuses writing makes the save return false and keeps the old text.
TEST(ProfileWrite, FailsOnAReadOnlyFileAndLeavesItAlone)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, "[A]\nk=v\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "w", file));
    EXPECT_EQ(ReadFileBytes(file), "[A]\nk=v\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The save makes no missing folder.
TEST(ProfileWrite, FailsWithoutTheDirectory)
{
    TempWorkingDir dir;
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", dir.Path("absent/mirtal.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("absent")));
}

// A folder standing at the file's path makes the save fail.
TEST(ProfileWrite, FailsOnADirectoryInPlaceOfTheFile)
{
    TempWorkingDir dir;
    std::filesystem::create_directory(dir.Path("mirtal.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", dir.Path("mirtal.ini")));
}

// ---- folders that take no new file ---------------------------------------------------------

// A folder read-only by its mode (whoever the caller is) takes no new file: a file there is
// written in place, as Windows writes it, and keeps its inode and mode.
class ProfileWriteInReadOnlyFolder : public ::testing::Test {
protected:
    // The file is written and set to 0640 before the folder loses its write bits, since a 0555
    // folder takes no new file.
    void SetUp() override
    {
        std::filesystem::create_directory(locked);
        WriteFileBytes(file, "; kept\n[A]\nk=v\n");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    }
    // Gives the folder its write bits back, as removing its contents requires them.
    void TearDown() override { ::chmod(locked.c_str(), 0755); }

    // Sets "k" to "w" as an unprivileged user (in a child process) once Refused, run as that
    // user, has shown that the folder refuses what a replace needs (else it says what it
    // found); then the file must hold the value under its old inode, alone in its folder.
    void ExpectRewrittenInPlaceByAnUnprivilegedUser(const std::function<std::string()>& Refused)
    {
        // The inode is taken before the save, so a replace shows up as a new inode even when the
        // text is right.
        const ino_t inode = Status(file).st_ino;
        // Privileges are dropped before Refused runs, so the folder is tested as the writer will
        // meet it. Each step returns the empty text on success, so an empty outcome means all
        // three steps passed.
        const std::string outcome = RunInChild([&] {
            if (std::string dropped = RunUnprivileged(); !dropped.empty())
                return dropped;
            if (std::string notRefused = Refused(); !notRefused.empty())
                return notRefused;
            return WritePrivateProfileStringA("A", "k", "w", file) ? std::string() : std::string("not written");
        });
        EXPECT_EQ(outcome, "");
        EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=w\n");
        EXPECT_EQ(Status(file).st_ino, inode) << "the file was replaced, not rewritten in place";
        EXPECT_EQ(Entries(locked), std::vector<std::string>{"mirtal.ini"});
    }

    TempWorkingDir dir;
    const std::string locked = dir.Path("locked");
    const std::string file = locked + "/mirtal.ini";
};

TEST_F(ProfileWriteInReadOnlyFolder, RewritesAWritableFileInPlace)
{
    const struct stat before = Status(file);
    // Each save must keep the inode and 0640 even though the folder's mode refuses new files.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "longer value", file));
    ASSERT_TRUE(WritePrivateProfileStringA("B", "n", "1", file));
    // The new text is shorter than the file on disk, so an in-place write must cut off the old
    // tail.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "w", file)); // shorter: the rest is cut off
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=w\n[B]\nn=1\n");
    const struct stat after = Status(file);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten in place";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(locked), std::vector<std::string>{"mirtal.ini"});
}

TEST_F(ProfileWriteInReadOnlyFolder, FailsForANewOrReadOnlyFileAndLeavesNothingThere)
{
    // No new file can be made in the folder, so this save fails and leaves no file behind.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "w", locked + "/new.ini"));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "w", file));
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=v\n");
    EXPECT_EQ(Entries(locked), std::vector<std::string>{"mirtal.ini"});
}

// A write that fails half-way puts the old text back: here the file may not grow past 64
// bytes (a file size limit, set in a child process).
TEST_F(ProfileWriteInReadOnlyFolder, FailedRewriteLeavesTheOldText)
{
    // The save runs in a child, so the file size limit and ignored signal stay out of the test
    // process.
    const std::string outcome = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("setrlimit failed");
        // The old file is 15 bytes; with 200 x's the new text is 214, past the 64-byte limit, so
        // the save must fail. The child returns "written" if it did not.
        return WritePrivateProfileStringA("A", "k", std::string(200, 'x'), file) ? std::string("written")
                                                                                  : std::string();
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=v\n");
    EXPECT_EQ(Entries(locked), std::vector<std::string>{"mirtal.ini"});
}

// The same where the system itself refuses the folder: a folder of root's, not writable by
// the unprivileged user "nobody", who may write the file. A test that runs unprivileged uses
// its own read-only folder.
TEST_F(ProfileWriteInReadOnlyFolder, RewritesInPlaceWhereTheSystemRefusesTheFolder)
{
    // As root, the folders become root's 0755 and the file 0666, so "nobody" can write the file
    // but not add to its folder. Unprivileged, the folder keeps its 0555 from SetUp.
    if (RunningAsRoot()) {
        ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    }
    ExpectRewrittenInPlaceByAnUnprivilegedUser([&] {
        // Making a new file must fail with EACCES, or the folder does not refuse what a replace
        // needs.
        if (::open((locked + "/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600) >= 0 || errno != EACCES)
            return std::string("the folder takes new files: nothing to fall back from");
        return std::string();
    });
}

// A shared folder with the sticky bit takes new files, but none renamed over a file of
// another user: the new file is removed and the file written in place. Needs root to give
// the file and the folder to one user and write as another.
TEST_F(ProfileWriteInReadOnlyFolder, RewritesInPlaceWhenTheFileCannotBeReplaced)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root: the file must belong to another user than the writer";
    ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
    // Sticky and writable by all: anyone may create files here, but may not rename over a file of
    // another owner.
    ASSERT_EQ(::chmod(locked.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ExpectRewrittenInPlaceByAnUnprivilegedUser([&] {
        const std::string probe = locked + "/probe";
        // Making the probe must succeed, since this folder must take new files.
        const int created = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (created < 0)
            return std::string("the folder takes no new file");
        ::close(created);
        // The rename over root's file must fail. The probe is removed either way, so only
        // mirtal.ini is left for the later check.
        const bool replaced = ::rename(probe.c_str(), file.c_str()) == 0;
        ::unlink(probe.c_str());
        return replaced ? std::string("the file was replaced: nothing to fall back from") : std::string();
    });
    // The file is still root's, since the in-place write leaves its owner as it was.
    EXPECT_EQ(Status(file).st_uid, 0u);
}

// ---- a folder shared by a group ------------------------------------------------------------

using ProfileWriteInGroupFolder = ProfileGroupFolder;

TEST_F(ProfileWriteInGroupFolder, KeepsOwnerGroupAndModeWhenAMemberSaves)
{
    // The first member's save keeps root as owner, the group and 0660.
    EXPECT_EQ(WriteAsMember(Member, "w"), "");
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=w\n");
    ExpectStillSharedWithMode(0660);

    // A second member must read the first one's value and then save over it, which the first
    // save's ownership and mode make possible.
    const std::string outcome = RunInChild([&] {
        if (std::string became = RunAsGroupMember(OtherMember, Group); !became.empty())
            return became;
        const std::string read = GetPrivateProfileStringA("A", "k", "unread", Buffer, file);
        if (read != "w")
            return "another member read \"" + read + "\"";
        return WritePrivateProfileStringA("A", "k", "x", file) ? std::string() : std::string("not written");
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=x\n");
    ExpectStillSharedWithMode(0660);
}

// A file the group may only read cannot be written by a member, as on Windows.
TEST_F(ProfileWriteInGroupFolder, FailsWhereTheMemberMayNotWriteTheFileAndLeavesItAlone)
{
    // 0640 leaves the group with read only.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // The save is refused, and the file keeps its text, owner, group and mode.
    EXPECT_EQ(WriteAsMember(Member, "w"), "not written");
    EXPECT_EQ(ReadFileBytes(file), "; kept\n[A]\nk=v\n");
    ExpectStillSharedWithMode(0640);
}

} // namespace
