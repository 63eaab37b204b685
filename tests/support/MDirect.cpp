/*
 * Drives a real GT.M installation for tests. MDatabase makes a temporary directory with a fresh
 * database (or uses a given global directory), scratch routines and compiled objects, and builds
 * the environment every GT.M process there needs; Run writes M text as a numbered scratch routine
 * and runs it in a new mumps process. MSession keeps one mumps process running the session
 * routine, sending a line per request and reading up to an end marker. The constructor's keeper
 * session holds the database open while the MDatabase lives, and RemoveIpcIds reads mupip ftok
 * output to delete a database's shared memory and semaphore.
 */
#include "support/MDirect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/sem.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace mdirect {
namespace {

// Runs each line read from standard input. After each line it writes $C(1) and a
// line feed; an error first writes $C(2) and $ZSTATUS, then the session goes on.
constexpr const char* SessionRoutine =
    "ZZMDSESS ; test session: one line of M commands per line of input\n"
    " N %MDLINE\n"
    " S $ETRAP=\"W $C(2),$ZSTATUS S $ECODE=\"\"\"\" ZGOTO \"_$ZLEVEL_\":DONE^ZZMDSESS\"\n"
    "NEXT R %MDLINE Q:$ZEOF  X %MDLINE\n"
    "DONE W $C(1),! G NEXT\n";

// An untrapped error in a fresh process: $ZSTATUS on standard error, exit code 1.
constexpr const char* RunErrorTrap =
    "S $ETRAP=\"ZHALT 99\" O \"/dev/stderr\" U \"/dev/stderr\" W $ZSTATUS,! ZHALT 1";

std::runtime_error Failure(const std::string& what)
{
    return std::runtime_error("mdirect: " + what);
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // flush reports a failed open or write through the stream state, so a missing directory throws
    // instead of leaving an empty routine.
    if (!out.flush())
        throw Failure("cannot write " + path);
}

QProcessEnvironment ProcessEnvironment(const std::map<std::string, std::string>& variables)
{
    // Starts from the test's own environment but drops every variable beginning with gtm or ydb in
    // any case, so the shell's settings cannot point the process at another database or routine
    // path; the given variables are inserted afterwards.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith("gtm", Qt::CaseInsensitive) || key.startsWith("ydb", Qt::CaseInsensitive))
            env.remove(key);
    for (const auto& [name, value] : variables)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    return env;
}

// exitCode stays -1 when the process timed out or did not exit normally, which no real exit code
// can be mistaken for.
struct Finished {
    int exitCode = -1;
    std::string output;
    std::string error;
};

Finished RunProcess(const std::string& program, const QStringList& arguments,
                    const QProcessEnvironment& env, const std::string& workingDir,
                    const std::string& input, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(workingDir));
    process.start(QString::fromStdString(program), arguments);
    if (!process.waitForStarted(timeoutMs))
        throw Failure("cannot start " + program);
    if (!input.empty())
        process.write(input.data(), static_cast<qint64>(input.size()));
    // Closing standard input after writing lets programs that read to end of input see end of
    // file.
    process.closeWriteChannel();
    Finished result;
    // On time-out the process is killed and waited for without limit, so no child outlives the
    // call; the output it made so far is still returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    result.output.assign(out.constData(), static_cast<size_t>(out.size()));
    result.error.assign(err.constData(), static_cast<size_t>(err.size()));
    return result;
}

// Makes a global directory and its database file mumps.dat in dir. GDE starting without
// a global directory waits half a second for one; it starts at once from the
// distribution's help directory, and every parameter that matters is set here either way.
void CreateDatabase(const std::string& dir, const QProcessEnvironment& env)
{
    const std::string dist = GtmDist();
    const std::string gld = dir + "/mumps.gld";
    // The temporary directory is new, so the copy never meets an existing mumps.gld.
    if (std::filesystem::exists(dist + "/gtmhelp.gld"))
        std::filesystem::copy_file(dist + "/gtmhelp.gld", gld);
    const std::string commands =
        "change -region DEFAULT -key_size=1019 -record_size=1048576 -null_subscripts=true -stdnull\n"
        "change -segment DEFAULT -file_name=" + dir + "/mumps.dat\n"  // takes the rest of its line
        "exit\n";
    const Finished gde = RunProcess(dist + "/mumps", {"-run", "GDE"}, env, dir, commands, 30000);
    // Output containing "-E-" or a missing global directory counts as failure even when GDE exits
    // with 0.
    if (gde.exitCode != 0 || gde.output.find("-E-") != std::string::npos || !std::filesystem::exists(gld))
        throw Failure("GDE failed: " + gde.output + gde.error);
    const Finished create = RunProcess(dist + "/mupip", {"create"}, env, dir, "", 30000);
    if (create.exitCode != 0)
        throw Failure("mupip create failed: " + create.output + create.error);
}

// The number at Offset of Line (after blanks); -1 when there is none.
int IdAt(const std::string& Line, size_t Offset)
{
    const char* start = Line.c_str() + Offset;
    char* end = nullptr;
    // strtol skips leading blanks; with no digits end stays at start, giving -1, and " 12 :: ..."
    // read from its start gives 12.
    const long id = std::strtol(start, &end, 10);
    return end == start ? -1 : static_cast<int>(id);
}

}  // namespace

std::string GtmDist()
{
    const QByteArray fromEnv = qgetenv("gtm_dist");
    // $gtm_dist counts only when it holds a mumps executable; otherwise the package's V*
    // subdirectories are tried in reverse name order, so the last-sorting one with mumps wins.
    if (!fromEnv.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(fromEnv) + "/mumps"))
        return fromEnv.toStdString();
    const QDir packages("/usr/lib/x86_64-linux-gnu/fis-gtm");
    const QStringList versions = packages.entryList({"V*"}, QDir::Dirs, QDir::Name | QDir::Reversed);
    for (const QString& version : versions)
        if (QFileInfo::exists(packages.filePath(version) + "/mumps"))
            return packages.filePath(version).toStdString();
    return {};
}

std::string RoutineSourceDir()
{
    const QByteArray fromEnv = qgetenv("TREVASK_SOURCE_DIR");
    // Without TREVASK_SOURCE_DIR the root is three levels up from this source file's compile-time
    // path, from tests/support/MDirect.cpp to the repository root.
    const std::filesystem::path root = fromEnv.isEmpty()
        ? std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()
        : std::filesystem::path(fromEnv.toStdString());
    return (root / "vism").string();
}

MDatabase::MDatabase() : MDatabase(std::string())
{
}

MDatabase::MDatabase(std::string globalDirectory)
{
    if (GtmDist().empty())
        throw Failure("GT.M is not installed");
    // QTemporaryDir deletes the directory and its contents when temp_ is destroyed; temp_ is
    // declared before keeper_, so the keeper session ends first.
    temp_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/trevask-mdb-XXXXXX");
    if (!temp_->isValid())
        throw Failure("cannot make a temporary directory");
    directory_ = temp_->path().toStdString();
    scratchDir_ = directory_ + "/scratch";
    globalDirectory_ = globalDirectory.empty() ? directory_ + "/mumps.gld" : std::move(globalDirectory);
    std::filesystem::create_directories(directory_ + "/obj");
    std::filesystem::create_directories(scratchDir_);
    WriteFile(scratchDir_ + "/ZZMDSESS.m", SessionRoutine);

    const QProcessEnvironment env = ProcessEnvironment(Environment());
    // A database is created only when no file exists at the global directory's path.
    if (!std::filesystem::exists(globalDirectory_))
        CreateDatabase(directory_, env);

    // Compile the server routines once, so that concurrent first uses do not race.
    QStringList sources;
    // Every .m file of the source directory is compiled in one mumps run whose working directory
    // is obj; its outcome is ignored here.
    for (const auto& entry : std::filesystem::directory_iterator(RoutineSourceDir()))
        if (entry.path().extension() == ".m")
            sources << QString::fromStdString(entry.path().string());
    if (!sources.isEmpty())
        RunProcess(GtmDist() + "/mumps", sources, env, directory_ + "/obj", "", 30000);

    // Touching ^%MDIRECT makes the keeper's process open the database, which it then holds until
    // the MDatabase ends.
    keeper_ = std::make_unique<MSession>(*this);
    keeper_->Execute("S %=$D(^%MDIRECT)");
}

MDatabase::~MDatabase()
{
    // The keeper ends before the temporary directory and its files are removed.
    keeper_.reset();
}

std::map<std::string, std::string> MDatabase::Environment() const
{
    const std::string dist = GtmDist();
    // obj(source dir) finds server sources in vism with objects in obj; then scratch for the
    // session and Run routines, libgtmutil.so for utility routines such as GDE, and the
    // distribution itself.
    return {
        {"gtm_dist", dist},
        {"gtmgbldir", GlobalDirectory()},
        {"gtmroutines", directory_ + "/obj(" + RoutineSourceDir() + ") " + scratchDir_ + " " + dist +
                            "/libgtmutil.so " + dist},
        {"gtm_chset", "M"},
    };
}

MResult MDatabase::Run(const std::string& code, int timeoutMs) const
{
    // Each call gets a new name, ZZMD1, ZZMD2 and so on, so a routine already compiled in scratch
    // is never reused for different text; the counter is mutable because Run is const.
    const std::string name = "ZZMD" + std::to_string(++routineCount_);
    std::string routine = name + " ; M text run by a test\n";
    size_t start = 0;
    // Splits on line feeds and keeps empty pieces: "W 1\nW 2" gives " W 1" and " W 2", a trailing
    // line feed adds an empty line, and the <= makes empty code give one blank line.
    while (start <= code.size()) {
        const size_t end = std::min(code.find('\n', start), code.size());
        routine += " " + code.substr(start, end - start) + "\n";
        start = end + 1;
    }
    routine += " S $X=0 Q\n";  // else the process ends its last line with a line feed
    WriteFile(scratchDir_ + "/" + name + ".m", routine);

    auto variables = Environment();
    // Set only for this process: an untrapped error writes $ZSTATUS to standard error and halts
    // with 1, which Ok() treats as failure; an error inside that trap halts with 99.
    variables["gtm_etrap"] = RunErrorTrap;
    const Finished done = RunProcess(GtmDist() + "/mumps", {"-run", QString::fromStdString(name)},
                                     ProcessEnvironment(variables), directory_, "", timeoutMs);
    return MResult{done.exitCode, done.output, done.error};
}

std::string MDatabase::Output(const std::string& code, int timeoutMs) const
{
    const MResult result = Run(code, timeoutMs);
    if (!result.Ok())
        throw Failure("M text failed (exit " + std::to_string(result.exitCode) + "): " + result.error +
                      "\n  text: " + code);
    return result.output;
}

void MDatabase::KillKeeper()
{
    keeper_->Kill();
}

int RemoveIpcIds(const std::string& databaseFile)
{
    // mupip ftok runs from the root directory with gtm_dist as its only GT.M setting.
    const Finished ftok = RunProcess(GtmDist() + "/mupip", {"ftok", QString::fromStdString(databaseFile)},
                                     ProcessEnvironment({{"gtm_dist", GtmDist()}}), "/", "", 30000);
    // "FILE :: semaphore id [hex] :: shared memory id [hex] :: ...", the ids -1 when none.
    const std::string name = std::filesystem::path(databaseFile).filename().string();
    std::istringstream lines(ftok.output + ftok.error);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t first = line.find("::");
        // Only a line whose text before the first "::" contains the file's base name counts, and
        // the first such line decides.
        if (first == std::string::npos || line.substr(0, first).find(name) == std::string::npos)
            continue;
        const size_t second = line.find("::", first + 2);
        // The semaphore id follows the first "::" and the shared memory id the second; a reported
        // -1 skips that removal.
        const int semaphore = IdAt(line, first + 2);
        const int memory = second == std::string::npos ? -1 : IdAt(line, second + 2);
        int removed = 0;
        // The count is how many of the two removals succeeded, so 2 means both existed and are
        // gone, which Cut in PowerCut requires.
        if (memory >= 0 && shmctl(memory, IPC_RMID, nullptr) == 0)
            ++removed;
        if (semaphore >= 0 && semctl(semaphore, 0, IPC_RMID) == 0)
            ++removed;
        return removed;
    }
    // A report with no line for the file throws rather than answering zero.
    throw Failure("mupip ftok names no ids of " + databaseFile + ": " + ftok.output + ftok.error);
}

MSession::MSession(const MDatabase& db) : process_(std::make_unique<QProcess>())
{
    process_->setProcessEnvironment(ProcessEnvironment(db.Environment()));
    process_->setWorkingDirectory(QString::fromStdString(db.Directory()));
    process_->start(QString::fromStdString(GtmDist() + "/mumps"), {"-run", "ZZMDSESS"});
    if (!process_->waitForStarted(10000))
        throw Failure("cannot start a session");
}

MSession::~MSession()
{
    // A session already ended or killed needs no shutdown.
    if (process_->state() == QProcess::NotRunning)
        return;
    // Closing standard input lets the session routine see $ZEOF and quit; after five seconds it is
    // killed instead.
    process_->closeWriteChannel();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(-1);
    }
}

std::string MSession::Execute(const std::string& line, int timeoutMs)
{
    // A line feed would split the text into two session reads with two answers.
    if (line.find('\n') != std::string::npos)
        throw Failure("a session line cannot hold a line feed");
    if (process_->state() != QProcess::Running)
        throw Failure("the session has ended");
    const std::string request = line + "\n";
    process_->write(request.data(), static_cast<qint64>(request.size()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string answer;
    // The session routine ends every answer with $C(1) and a line feed, so reading goes on until
    // the answer ends with those two bytes.
    const std::string end = "\x01\n";
    while (answer.size() < end.size() || answer.compare(answer.size() - end.size(), end.size(), end) != 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw Failure("no answer within " + std::to_string(timeoutMs) + " ms to: " + line);
        // Waits only when nothing is buffered; a wait that ends without data throws with standard
        // error if the process has died, else loops to check the deadline again.
        if (process_->bytesAvailable() == 0 && !process_->waitForReadyRead(static_cast<int>(left.count()))) {
            if (process_->state() != QProcess::Running)
                throw Failure("the session ended while running: " + line + "\n" +
                              process_->readAllStandardError().toStdString());
            continue;
        }
        const QByteArray chunk = process_->readAllStandardOutput();
        answer.append(chunk.constData(), static_cast<size_t>(chunk.size()));
    }
    answer.resize(answer.size() - end.size());
    // The trap writes $C(2) and $ZSTATUS before the end marker, so the text after the first $C(2)
    // becomes the MError and earlier output is dropped: "W 1 W X" with X undefined answers "1",
    // $C(2), $ZSTATUS.
    const size_t error = answer.find('\x02');
    if (error != std::string::npos)
        throw MError(answer.substr(error + 1));
    return answer;
}

void MSession::Kill()
{
    process_->kill();
    // Waits so the process has ended when Kill returns; the destructor then sees NotRunning and
    // does nothing.
    process_->waitForFinished(-1);
}

long long MSession::ProcessId() const
{
    return process_->processId();
}

}  // namespace mdirect
