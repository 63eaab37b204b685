// The program after a power cut: the weighing station's window had stored weights while
// other processes wrote to the namespace's database flat out; the cut kills them all and
// loses the database's shared memory. The window started again stores the scale's next
// weight with nobody's help, and what was stored before is there.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/FrmTrevask.h"
#include "app/MainWindowSupport.h"
#include "serial/CPort.h"
#include "support/CapturedStderr.h"
#include "support/EventLoop.h"
#include "support/MDirect.h"
#include "support/PowerCut.h"
#include "support/PtyPair.h"
#include "vism/ChildProcess.h"
#include "vism/VisM.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class PowerCutScale : public MainWindowFixture {
protected:
    TMServerSettings Settings()
    {
        TMServerSettings settings = TMServerSettings::FromEnvironment();
        settings.DataDir = dir.Path("m");
        settings.SettingsFile = dir.Path("vism.conf");
        settings.ObjectDir = dir.Path("m-objects");
        settings.RoutineDirs = {};
        return settings;
    }
    fs::path Database() { return Settings().DataDir / "SISTEMAS" / "mumps.dat"; }

    // The program started: its window with the scale on the pseudo-terminal.
    void Start()
    {
        TFormTrevaskParts parts;
        parts.CreateVisM = [this](TComponent* Owner) {
            server = new TVisM(Owner);
            server->SetServerSettings(Settings());
            return server;
        };
        parts.RunConfiguration = [this](TMenuInfo*) { return configuration(); };
        WriteIni(With(CompleteIni(), {{"Balanca", "Porta", scale.SlavePath()}}));
        form = std::make_unique<TFormTrevask>(parts);
        ASSERT_TRUE(messages.Texts().empty()) << messages.Texts().at(0).toStdString();
        ASSERT_TRUE(form->ComPort1->Connected());
    }

    bool Weigh(const std::string& Weight, const std::string& Stored)
    {
        scale.Write(Record('2', Weight) + "\r");
        return ProcessEventsUntil([&] { return form->EdPesoGravado->text().toStdString() == Stored; }, 10s);
    }

    // Writers flat out beside the window's server, then every process of the database
    // killed and its semaphore and shared memory gone; the program is dead with them.
    void PowerCut()
    {
        const fs::path dist = mdirect::GtmDist();
        powercut::Writers writers(
            EnvironmentWith({"gtm_dist=" + dist.string(), "gtmgbldir=" + (Database().parent_path() / "mumps.gld").string(),
                             "gtmroutines=" + (dist / "libgtmutil.so").string(), "gtm_chset=M"}),
            3);
        std::this_thread::sleep_for(500ms);
        powercut::Cut(Database(), writers, {server->ServerProcessId()});
        form.reset();
    }

    // The stored weight of terminal T01 as a fresh control reads it.
    std::string StoredWeight()
    {
        TVisM reader(nullptr);
        reader.SetServerSettings(Settings());
        reader.SetNameSpace("SISTEMAS");
        reader.SetCode("S P1=$G(^PESAGEM(1,\"T01\"),\"<none>\")");
        reader.SetExecFlag(1);
        return reader.RunFailed() ? "failed: " + reader.ErrorName() : reader.P1().AsString();
    }

    TPtyPair scale;
    TVisM* server = nullptr;
};

} // namespace

TEST_F(PowerCutScale, AfterAPowerCut_TheProgramStartedAgainStoresTheNextWeight)
{
    TCapturedStderr captured;
    Start();
    ASSERT_TRUE(Weigh("12,50", "12500"));
    PowerCut();

    Start();
    EXPECT_EQ(StoredWeight(), "12500") << "the weight stored before the cut is lost";
    ASSERT_TRUE(Weigh("13,75", "13750"));
    EXPECT_EQ(StoredWeight(), "13750");
    EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().at(0).toStdString();
    EXPECT_NE(captured.Text().find("was left open by a crash: recovered from its journal"), std::string::npos)
        << captured.Text();
}
