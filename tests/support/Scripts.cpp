/*
 * Runs the repository's scripts/ programs, and other commands, as separate processes and collects
 * their exit code and both output streams. ScriptPath finds scripts/ beside the vism directory
 * that mdirect reports; RunScript and RunMDirect only build the path and environment before
 * handing over to RunCommand, which starts the process, writes the input and waits.
 */
#include "support/Scripts.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <stdexcept>

#include "support/MDirect.h"

namespace scripts {

std::filesystem::path ScriptPath(const std::string& Name)
{
    return std::filesystem::path(mdirect::RoutineSourceDir()).parent_path() / "scripts" / Name;
}

ScriptResult RunScript(const std::string& Name, const std::vector<std::string>& Arguments,
                       const std::vector<std::string>& Environment, const std::string& Input)
{
    return RunCommand(ScriptPath(Name), Arguments, Environment, Input);
}

ScriptResult RunCommand(const std::filesystem::path& Path, const std::vector<std::string>& Arguments,
                        const std::vector<std::string>& Environment, const std::string& Input)
{
    const std::string path = Path.string();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : Environment) {
        // Each entry splits at its first '=', so "A=b=c" sets A to "b=c"; an entry replaces an
        // inherited variable of the same name.
        const size_t equals = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, equals)),
                           QString::fromStdString(entry.substr(equals + 1)));
    }
    QStringList arguments;
    for (const std::string& argument : Arguments)
        arguments << QString::fromStdString(argument);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(path), arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error("cannot run " + path);
    // The whole input is written before standard input is closed, so a script reading to end of
    // input can finish.
    process.write(Input.data(), static_cast<qint64>(Input.size()));
    process.closeWriteChannel();
    ScriptResult result;
    // After 60 s the process is killed and waited for, leaving exitCode -1, as an abnormal exit
    // also does.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(-1);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.output = process.readAllStandardOutput().toStdString();
    result.errors = process.readAllStandardError().toStdString();
    return result;
}

std::string MDirectLauncherSetting()
{
    // TREVASK_M_DIRECT is a string fixed at compile time by the build.
    return std::string("TREVASK_M_DIRECT=") + TREVASK_M_DIRECT;
}

ScriptResult RunMDirect(const std::string& NameSpace, const std::string& Lines,
                        const std::vector<std::string>& Environment)
{
    std::vector<std::string> environment = Environment;
    // Appended last, so it is inserted after the caller's entries and replaces one of the same
    // name.
    environment.push_back(MDirectLauncherSetting());
    return RunScript("m-direct", {NameSpace}, environment, Lines);
}

} // namespace scripts
