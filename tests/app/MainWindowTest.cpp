// The main window against a scripted server control and the recording comm layer: its
// components, applying the configuration file, the scale reader's details that need the
// comm layer's eye (read sizes, purges), the handlers and closing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <filesystem>

#include "app/FrmTrevask.h"
#include "app/MainWindowSupport.h"
#include "mbind/EdValor.h"
#include "mbind/MGlobal.h"
#include "mbind/MenuInfo.h"
#include "mbind/UDllMan.h"
#include "serial/CPort.h"
#include "support/EventLoop.h"
#include "support/FakeCommApi.h"
#include "support/FormatSettingsGuard.h"
#include "support/ParamNames.h"
#include "support/Recorders.h"

using namespace std::chrono_literals;

namespace {

using Strings = std::vector<std::string>;

// Line break the window's messages use, line feed then carriage return in that order, so expected
// texts must be built with the same pair to compare equal.
const QString kQuebra = QStringLiteral("\n\r");

// Rebuilds the whole warning visualiza shows when a decimals key of section "Balanca" is refused,
// with Key spliced into the first line; tests pass the key as the form spells it, with a lowercase
// first letter, and compare the full text rather than a fragment.
QString MessageA(const char* Key)
{
    return QString::fromUtf8("Não foi configurado o parâmetro de Inicialização \"") + Key + "\"" + kQuebra +
           QString::fromUtf8("na seção \"Balanca\" que deve conter o número de decimais do ") + kQuebra +
           QString::fromUtf8("peso enviado pela balança") + kQuebra +
           QString::fromUtf8("Após configurar estes campos verifique se os pesos estão ") + kQuebra +
           QString::fromUtf8(" sendo enviados corretamente!");
}

// Builds the window from parts whose hooks lead back to the fixture: the server control is a
// ScaleServerFake, the comm layer is the recording FakeCommApi, and the configuration dialog is
// replaced by a counter that calls the fixture's configuration functor. The ini must be written
// before Create, since building the form already applies the file.
class MainWindow : public MainWindowFixture {
protected:
    // Any field read by the hooks (serverAlive, configuration) must be set before this call,
    // because the form calls the hooks while it is being built; server stays null until then.
    void Create()
    {
        TFormTrevaskParts parts;
        // The form asks for its server control through this hook; Alive is copied once, here, and
        // decides whether the start-up server check succeeds.
        parts.CreateVisM = [this](TComponent* Owner) {
            server = new ScaleServerFake(Owner);
            server->Alive = serverAlive;
            return server;
        };
        // The form gets a pointer only, so comm must outlive the form; fixture members are
        // destroyed in reverse order, and form is a base-class member, so it goes after comm is
        // still alive only if the base destroys form explicitly, which tests do by form.reset() in
        // loops.
        parts.CommApi = &comm;
        // Counts each opening of the configuration dialog and records which TMenuInfo the form
        // passed; the return value (mrOk or mrCancel) comes from the configuration functor, which
        // may rewrite the ini to play the user's edits.
        parts.RunConfiguration = [this](TMenuInfo* MenuInfo) {
            ++configurationRuns;
            configurationHolder = MenuInfo;
            return configuration();
        };
        // Assigning destroys a previous form only after the new one is built, so loops below call
        // form.reset() first to start each round from no window.
        form = std::make_unique<TFormTrevask>(parts);
    }

    // The bytes arrive and the port's receive event reports Count of them.
    void Receive(const std::string& Bytes, int Count = -1)
    {
        // The bytes must be queued before the event fires, since the handler reads them from the
        // fake driver during the call.
        comm.QueueInput(Bytes);
        // Count defaults to the number of bytes, but a larger Count lets tests check that the
        // reader handles only what ReadFile actually returned, e.g. Count 500 with 8 bytes queued.
        form->ComPort1RxChar(form->ComPort1, Count < 0 ? static_cast<int>(Bytes.size()) : Count);
    }

    // Receive(Bytes), noting what the record's fields show each time a box comes up.
    std::vector<QStringList> FieldsAtEachBox(const std::string& Bytes)
    {
        std::vector<QStringList> shown;
        TMessageHook recorder;
        // recorder is captured by reference and receives the previous hook from SetMessageHook
        // before any box can appear, so the new hook snapshots the record, length and weight
        // fields and still forwards each box to the fixture's message recorder.
        recorder = SetMessageHook([&](const TShownMessage& Shown) {
            shown.push_back({form->EdRegLido->text(), form->EdTamReg->text(), form->EdPesoLido->text()});
            return recorder(Shown);
        });
        Receive(Bytes);
        // Restoring the previous hook keeps the lambda, which refers to locals of this call, from
        // being called after they are gone.
        SetMessageHook(recorder);
        return shown;
    }

    std::string Stored(const std::string& Company = "1", const std::string& Terminal = "T01") const
    {
        const auto found = server->Pesagem.find({Company, Terminal});
        return found == server->Pesagem.end() ? std::string("<none>") : found->second;
    }

    // Each application of the file that reaches the port opens it with one CreateFileA, so this
    // count tells how many times the configuration was applied.
    int CreateFileCalls() const { return static_cast<int>(comm.CallsNamed("CreateFileA").size()); }
    // PurgeComm calls, counted after a ClearCalls so only the purges of the step under test show.
    int Purges() const { return static_cast<int>(comm.CallsNamed("PurgeComm").size()); }

    FakeCommApi comm;
    // Read once by the CreateVisM hook; false makes the server check at start fail.
    bool serverAlive = true;
    ScaleServerFake* server = nullptr;
    int configurationRuns = 0;
    // The TMenuInfo the form handed the dialog at its last opening; null until the dialog has run.
    TMenuInfo* configurationHolder = nullptr;
};

} // namespace

// --- DecToHex ---------------------------------------------------------------------------

struct HexCase {
    // Input to DecToHex and the exact text expected back.
    int Number;
    const char* Text;
};

// gtest prints this in failure output instead of raw bytes.
void PrintTo(const HexCase& c, std::ostream* out) { *out << c.Number << " is " << c.Text; }

// Test names such as Number255; each suite's numbers must differ, as gtest needs unique names.
std::string HexCaseName(const ::testing::TestParamInfo<HexCase>& Info)
{
    return "Number" + std::to_string(Info.param.Number);
}

class DecToHexTable : public ::testing::TestWithParam<HexCase> {};

// Upper-case hex digits, with a leading zero added when the count is odd: 4095 is FFF, three
// digits, and comes back as 0FFF; 65536 is 10000, five digits, giving 010000.
TEST_P(DecToHexTable, GivesUpperCaseDigitsPaddedToAnEvenLength)
{
    EXPECT_EQ(TFormTrevask::DecToHex(GetParam().Number), GetParam().Text);
}

// One-byte values always give exactly two digits, zero included as 00.
INSTANTIATE_TEST_SUITE_P(Bytes, DecToHexTable,
                         ::testing::Values(HexCase{0, "00"}, HexCase{1, "01"}, HexCase{2, "02"},
                                           HexCase{10, "0A"}, HexCase{15, "0F"}, HexCase{16, "10"},
                                           HexCase{42, "2A"}, HexCase{127, "7F"}, HexCase{128, "80"},
                                           HexCase{171, "AB"}, HexCase{255, "FF"}),
                         HexCaseName);
// Past one byte the padding rule still holds: 256 gives 0100, not 100.
INSTANTIATE_TEST_SUITE_P(Wider, DecToHexTable,
                         ::testing::Values(HexCase{256, "0100"}, HexCase{4095, "0FFF"}, HexCase{4096, "1000"},
                                           HexCase{65535, "FFFF"}, HexCase{65536, "010000"}),
                         HexCaseName);

// --- The window and its components -----------------------------------------------------

TEST_F(MainWindow, CarriesItsCaptionMenuActionAndHiddenWeighingButton)
{
    WriteIni(CompleteIni());
    Create();
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Trevask - Versão 2.0 r07"));
    // Exactly two popup entries, with the configuration entry first.
    ASSERT_EQ(form->ppmMenu->actions().size(), 2);
    EXPECT_EQ(form->ppmMenu->actions().at(0), form->mmiConfiguracao);
    EXPECT_EQ(form->mmiConfiguracao->text(), QString::fromUtf8("&Configuração"));
    EXPECT_EQ(form->mmiFechar->text(), QString::fromUtf8("&Fechar o Morvid"));
    EXPECT_EQ(form->Action1->text(), QStringLiteral("BuscarPeso"));
    EXPECT_EQ(form->Action1->shortcut(), QKeySequence(Qt::Key_F10));
    // A shortcut only fires while its action belongs to a shown widget, so F10 needs Action1 on
    // the window itself, not on the hidden button.
    EXPECT_TRUE(form->actions().contains(form->Action1));
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("Peso"));
    // The button starts hidden, which selects continuous storing; being the default button, it is
    // what Enter presses once it is shown.
    EXPECT_TRUE(form->BitBtn1->isHidden());
    EXPECT_TRUE(form->BitBtn1->isDefault());
    EXPECT_EQ(form->GroupBox4->title(), QString::fromUtf8("Peso Líquido"));
    // The net-weight box is disabled, so EdValor1 inside it is shown with the disabled palette
    // checked below.
    EXPECT_FALSE(form->GroupBox4->isEnabled());
    EXPECT_EQ(form->EdValor1->parentWidget(), form->GroupBox4);
}

TEST_F(MainWindow, DisplaysAreReadOnlyDisabledAndLabelled)
{
    WriteIni(CompleteIni());
    Create();
    // Each display with the label that should name it and that label's caption.
    const std::vector<std::pair<QLineEdit*, std::pair<QLabel*, const char*>>> displays = {
        {form->EdChEstabiliz, {form->lbBalanca, "Ch. Estabilizador"}},
        {form->EdTamReg, {form->lbTamReg, "Tamanho do Registro"}},
        {form->EdRegLido, {form->lbRegLido, "Registro Lido"}},
        {form->EdPesoLido, {form->lbPesoLido, "Peso Lido"}},
        {form->EdPesoGravado, {form->LbPesoGravado, "Peso Gravado"}},
        {form->EdPorta, {form->lbPorta, "Porta"}},
        {form->EdBitsDados, {form->lbbitsdados, "Bits de Dados:"}},
        {form->EdBitsSegundo, {form->lbbitsSegundo, "Bits por Segundo"}},
        {form->EdBitsParada, {form->lbbitsparada, "Bits de Parada:"}},
        {form->EdConexao, {form->Label2, "Conexão"}},
        {form->EdBatIBC, {form->LblBat, "Bat de IBC"}},
    };
    // Every display must be read-only, disabled and unfocusable, and its label's buddy must point
    // at it.
    for (const auto& [edit, label] : displays) {
        SCOPED_TRACE(label.second);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_EQ(edit->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(label.first->text(), QString::fromUtf8(label.second));
        EXPECT_EQ(label.first->buddy(), edit);
    }
    EXPECT_TRUE(form->lbEmpresa->font().bold());
}

TEST_F(MainWindow, ComponentsStartWithTheirWindowSettings)
{
    serverAlive = false; // stops visualiza before it changes anything
    Create();
    // Read before visualiza can change anything, so these are the window's built-in settings: COM1
    // at 2400 baud, which refused line texts later leave in place.
    TComPort& port = *form->ComPort1;
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_EQ(port.BaudRate(), br2400);
    EXPECT_EQ(port.DataBits(), dbEight);
    EXPECT_EQ(port.StopBits(), sbOneStopBit);
    EXPECT_EQ(port.Parity()->Bits(), prNone);
    EXPECT_EQ(port.Events(), AllComEvents);
    EXPECT_EQ(port.FlowControl()->ControlDTR(), dtrDisable);
    EXPECT_EQ(port.FlowControl()->ControlRTS(), rtsDisable);
    EXPECT_FALSE(port.FlowControl()->XonXoffIn());
    EXPECT_FALSE(port.FlowControl()->XonXoffOut());
    EXPECT_EQ(port.FlowControl()->XonChar(), 0);
    EXPECT_EQ(port.FlowControl()->XoffChar(), 0);
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
    EXPECT_TRUE(port.OnRxChar && port.OnError);

    // Company 1 is MenuInfo1's default, and MenuInfo1 shares the same server control as the
    // window.
    EXPECT_EQ(form->MenuInfo1->DefCODEMP(), 1);
    EXPECT_EQ(form->MenuInfo1->DefCODIMP(), 300);
    EXPECT_EQ(form->MenuInfo1->VisM(), form->VisM1);
    EXPECT_FALSE(form->MenuInfo1->OnMudaCodEmp);
    EXPECT_EQ(form->MenuInfo1->CampoFoco(), nullptr);

    // The configuration global has three keys; the one at index 1 is fixed to "10", start and end
    // alike.
    TMGlobal& cfg = *form->TGGCFG10;
    EXPECT_EQ(cfg.Global(), "^TGGCFG");
    ASSERT_EQ(cfg.GlobalChaves()->Count(), 3);
    EXPECT_EQ(cfg.GlobalChaves()->Items(1)->Fixo(), "10");
    EXPECT_EQ(cfg.GlobalChaves()->Items(1)->Inicio(), "10");
    EXPECT_EQ(cfg.GlobalChaves()->Items(1)->Final(), "10");
    EXPECT_EQ(cfg.Separador(), "^");
    EXPECT_FALSE(cfg.ChecarObrigatorios());
    EXPECT_EQ(cfg.VisM(), form->VisM1);
    // No fields are registered with MenuInfo1.
    EXPECT_TRUE(form->MenuInfo1->Lista().empty());

    TEdValor& valor = *form->EdValor1;
    // EdValor1 starts at zero shown with two decimals; DecimaisM 3 differs from the display's 2.
    EXPECT_EQ(valor.Text(), "0,00");
    EXPECT_EQ(valor.Decimais(), 2);
    EXPECT_EQ(valor.DecimaisM(), 3);
    EXPECT_FALSE(valor.Edita());
    EXPECT_TRUE(valor.Limpar());
    EXPECT_EQ(valor.TipoCampo(), tcCampo);
    EXPECT_FALSE(valor.Obrigatorio());
    EXPECT_EQ(valor.MGlobal(), nullptr);
    EXPECT_TRUE(valor.ReadOnly());
    EXPECT_FALSE(valor.Ctl3D());
    EXPECT_EQ(valor.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(valor.font().bold());
    // As the field is disabled, the disabled text colour is the one seen: navy, RGB 0,0,128.
    EXPECT_EQ(valor.palette().color(QPalette::Disabled, QPalette::Text), QColor(0, 0, 128));
}

TEST_F(MainWindow, CreationSetsTheNamespaceThenChecksTheServer)
{
    // With overrides the named keys of the complete ini; a std::nullopt value removes the key
    // instead.
    WriteIni(With(CompleteIni(), {{"Namespace", "Namespace", "PRODUCAO"}}));
    Create();
    // The namespace is set before the server check: P1 cleared, the code set, then the run started
    // by setting ExecFlag to 1.
    const Strings log = server->Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Strings(log.begin(), log.begin() + 4),
              (Strings{"NameSpace=PRODUCAO", "P1=", "Code=S P1 = $h", "ExecFlag=1"}));
    EXPECT_EQ(server->NameSpace(), "PRODUCAO");
    EXPECT_EQ(form->EdConexao->text(), QStringLiteral("PRODUCAO"));
    // Creating is false once the constructor returns, and the global FormTrevask points at this
    // window.
    EXPECT_FALSE(form->Creating());
    EXPECT_EQ(FormTrevask, form.get());
}

// --- visualiza --------------------------------------------------------------------------

TEST_F(MainWindow, DeadServerNamesTheNamespaceAndEndsTheProgram)
{
    WriteIni(With(CompleteIni(), {{"Namespace", "Namespace", "TESTE"}}));
    serverAlive = false;
    Create();
    // Only the connection error box, naming the namespace on a line of its own.
    ASSERT_EQ(messages.Messages().size(), 1u);
    const TShownMessage shown = messages.Messages().at(0);
    EXPECT_EQ(shown.Text, QString::fromUtf8("Impossível Conectar com o Caché! Verifique os processos disponíveis! ") +
                              kQuebra + QStringLiteral("Namespace: TESTE"));
    EXPECT_EQ(shown.Type, TMsgDlgType::mtError);
    EXPECT_EQ(shown.Buttons, mbOK);
    // A dead server ends the program before the port is opened or any display filled: the company
    // label keeps its bare caption, and only the check code ran.
    EXPECT_TRUE(form->TerminateRequested());
    EXPECT_EQ(CreateFileCalls(), 0);
    EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa"));
    EXPECT_TRUE(form->EdPorta->text().isEmpty());
    EXPECT_EQ(server->Runs(), Strings{"S P1 = $h"});
}

TEST_F(MainWindow, CompleteConfigurationIsAppliedAndThePortOpened)
{
    WriteIni(With(CompleteIni(), {{"Balanca", "ChEstabiliz", "2"}, {"Empresa", "Empresa", "7"}}));
    Create();
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_TRUE(messages.Exceptions().empty());
    EXPECT_TRUE(form->ComPort1->Connected());
    // The port is opened by its device path, the ini's COM3 behind the "\\.\" prefix.
    EXPECT_EQ(comm.CallsNamed("CreateFileA").at(0).Text, "\\\\.\\COM3");
    EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa: 7"));
    // The company number is left in register P0 after the file is applied.
    EXPECT_EQ(server->P0().AsString(), "7");
    EXPECT_EQ(form->EdPorta->text(), QStringLiteral("COM3"));
    EXPECT_EQ(form->EdChEstabiliz->text(), QStringLiteral("2"));
    EXPECT_EQ(form->EdBitsSegundo->text(), QStringLiteral("9600"));
    EXPECT_EQ(form->EdBitsDados->text(), QStringLiteral("8"));
    EXPECT_EQ(form->EdBitsParada->text(), QStringLiteral("1"));
    EXPECT_EQ(form->EdConexao->text(), QStringLiteral("SISTEMAS"));
    // The batch display always carries a ".\" prefix before the ini's text, so an empty or absent
    // key shows just ".\".
    EXPECT_EQ(form->EdBatIBC->text(), QStringLiteral(".\\"));
    EXPECT_EQ(form->ComPort1->BaudRate(), br9600);
    EXPECT_EQ(form->Terminal, "T01");
    EXPECT_EQ(form->SepDecimal, ",");
    EXPECT_EQ(form->ChEstabiliz, "2");
    EXPECT_EQ(form->TpChEstabiliz, "ASCII");
    // Records are ten bytes, and the weight field is taken from the second character for seven
    // characters: in "2  12,50kg" that is "  12,50", read as 12,50.
    EXPECT_EQ(form->NrRegistro, 10);
    EXPECT_EQ(form->PosPesoBruto, 2);
    EXPECT_EQ(form->NrCrPesBruto, 7);
    EXPECT_EQ(form->EdValor1->Decimais(), 2);
    EXPECT_EQ(form->EdValor1->DecimaisM(), 3);
    // With the button hidden, storing starts armed (continuous mode), and no empty-weight event
    // has been seen.
    EXPECT_TRUE(form->Gravar);
    EXPECT_FALSE(form->SemPeso);
    // A complete file never opens the configuration dialog.
    EXPECT_EQ(configurationRuns, 0);
    EXPECT_FALSE(form->TerminateRequested());
    EXPECT_EQ(server->Runs(), Strings{"S P1 = $h"});
}

TEST_F(MainWindow, MissingDecimalsOfTheScaleWarnWithMessageAAndOnlyHideTheWindowBeingCreated)
{
    WriteIni(With(CompleteIni(), {{"Balanca", "QtdeDecBalanca", std::nullopt}, {"Empresa", "Empresa", "4"}}));
    Create();
    ASSERT_EQ(messages.Messages().size(), 1u);
    // The key is named with a lowercase first letter, as the message text writes it.
    EXPECT_EQ(messages.Messages().at(0).Text, MessageA("qtdeDecBalanca"));
    EXPECT_EQ(messages.Messages().at(0).Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(messages.Messages().at(0).Buttons, mbOK);
    // The company was already applied when the decimals were refused, but the port, its displays
    // and the batch file come after and are skipped; during creation the program is not ended.
    EXPECT_FALSE(form->TerminateRequested());
    EXPECT_FALSE(form->ComPort1->Connected());
    EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa: 4"));
    EXPECT_TRUE(form->EdPorta->text().isEmpty());
    EXPECT_TRUE(form->EdBatIBC->text().isEmpty());

    // The start goes on: the window is shown and stays open; the menu applies everything.
    form->show();
    EXPECT_TRUE(form->isVisible());
    // Plays a user who completes the file and presses Ok.
    configuration = [] {
        WriteIni(CompleteIni());
        return static_cast<int>(mrOk);
    };
    // The menu opens the dialog and then applies the file again, this time completely.
    form->mmiConfiguracao->trigger();
    EXPECT_EQ(configurationRuns, 1);
    EXPECT_EQ(configurationHolder, form->MenuInfo1);
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_EQ(form->EdPorta->text(), QStringLiteral("COM3"));
    EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa: 1"));
    // No new box: the second application met a complete file.
    EXPECT_EQ(messages.Messages().size(), 1u);
}

struct DecimalsCase {
    const char* Name;
    std::optional<std::string> Balanca;
    std::optional<std::string> Grava;
    // The key named in MessageA, or null when both keys are accepted.
    const char* Refused; // the key named in the message, or null when accepted
    // Expected display and stored decimals when accepted.
    int Decimais;
    int DecimaisM;
};

void PrintTo(const DecimalsCase& c, std::ostream* out)
{
    *out << "QtdeDecBalanca=" << (c.Balanca ? Printable(*c.Balanca) : "unset")
         << " QtdeDecGrava=" << (c.Grava ? Printable(*c.Grava) : "unset");
}

class DecimalsTable : public MainWindow, public ::testing::WithParamInterface<DecimalsCase> {};

TEST_P(DecimalsTable, ReadAsIntegersAndRefusedWhenMissingOrNegative)
{
    const DecimalsCase& c = GetParam();
    // Both decimals keys are set or removed together, so each case fixes both.
    WriteIni(With(CompleteIni(), {{"Balanca", "QtdeDecBalanca", c.Balanca}, {"Balanca", "QtdeDecGrava", c.Grava}}));
    Create();
    // A refusal shows one box and leaves the port closed; the decimals are then not checked.
    if (c.Refused != nullptr) {
        ASSERT_EQ(messages.Texts().size(), 1u);
        EXPECT_EQ(messages.Texts().at(0), MessageA(c.Refused));
        EXPECT_FALSE(form->ComPort1->Connected());
        return;
    }
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(form->EdValor1->Decimais(), c.Decimais);
    EXPECT_EQ(form->EdValor1->DecimaisM(), c.DecimaisM);
    EXPECT_TRUE(form->ComPort1->Connected());
}

// Hex prefixes of either case are read, and 258 comes back as 2 decimals, 258 − 256, so only the
// low byte is kept; empty, non-numeric and negative texts are refused like a missing key.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecimalsTable,
    ::testing::Values(DecimalsCase{"Plain", "2", "3", nullptr, 2, 3}, DecimalsCase{"Zero", "0", "0", nullptr, 0, 0},
                      DecimalsCase{"Hexadecimal", "0x2", "0X3", nullptr, 2, 3},
                      DecimalsCase{"KeptModulo256", "258", "3", nullptr, 2, 3},
                      DecimalsCase{"MissingBalanca", std::nullopt, "3", "qtdeDecBalanca", 0, 0},
                      DecimalsCase{"EmptyBalanca", "", "3", "qtdeDecBalanca", 0, 0},
                      DecimalsCase{"TextBalanca", "duas", "3", "qtdeDecBalanca", 0, 0},
                      DecimalsCase{"NegativeBalanca", "-1", "3", "qtdeDecBalanca", 0, 0},
                      DecimalsCase{"MissingGrava", "2", std::nullopt, "qtdeDecGrava", 0, 0},
                      DecimalsCase{"NegativeGrava", "2", "-3", "qtdeDecGrava", 0, 0}),
    NamedBy(&DecimalsCase::Name));

TEST_F(MainWindow, CompanyThatIsNoDecimalIntegerIsReportedAndStopsVisualiza)
{
    // Each text fails to read as a decimal int: empty, letters, trailing letters, a hex prefix
    // (accepted for the decimals but not here), a lone sign, and a value past 2147483647.
    for (const char* company : {"", "abc", "7x", "0x7", "-", "99999999999"}) {
        SCOPED_TRACE(company);
        // A recorder of this iteration alone, so each round's exception count starts at zero.
        MessageRecorder recorder;
        WriteIni(With(CompleteIni(), {{"Empresa", "Empresa", company}}));
        Create();
        ASSERT_EQ(recorder.Exceptions().size(), 1u);
        // The exception quotes the text as written in the ini.
        EXPECT_EQ(recorder.Exceptions().at(0), "'" + std::string(company) + "' is not a valid integer value");
        EXPECT_FALSE(form->ComPort1->Connected());
        EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa"));
        EXPECT_TRUE(form->EdPorta->text().isEmpty());
        // The failure stops visualiza without ending the program: port closed, company label and
        // port display untouched.
        EXPECT_FALSE(form->TerminateRequested());
        form.reset();
    }
}

TEST_F(MainWindow, CompanyFromTheMenuFailingKeepsThePreviousDisplays)
{
    WriteIni(CompleteIni());
    Create();
    // The port changes to COM4 and the company is emptied, so a failure would show if displays
    // were updated before the company is read.
    WriteIni(With(CompleteIni(), {{"Empresa", "Empresa", ""}, {"Balanca", "Porta", "COM4"}}));
    form->mmiConfiguracao->trigger();
    ASSERT_EQ(messages.Exceptions().size(), 1u);
    // The port is closed before the company is read, but the displays still show the previous COM3
    // and company 1.
    EXPECT_FALSE(form->ComPort1->Connected());
    EXPECT_EQ(form->EdPorta->text(), QStringLiteral("COM3"));
    EXPECT_EQ(form->lbEmpresa->text(), QStringLiteral("Empresa: 1"));
}

struct LineCase {
    const char* Name;
    const char* Key;
    const char* Text;
    // Expected port settings after the file is applied.
    TBaudRate Rate;
    TDataBits Bits;
    TStopBits Stop;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.Key << "=" << Printable(c.Text); }

class LineSettingsTable : public MainWindow, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineSettingsTable, AcceptedTextsSetThePortOthersKeepItAndAllAreShown)
{
    const LineCase& c = GetParam();
    // The three line keys are removed, then only the one under test is set, so the other two read
    // their defaults.
    WriteIni(With(CompleteIni(), {{"Balanca", "BaudRate", std::nullopt},
                                  {"Balanca", "ByteSize", std::nullopt},
                                  {"Balanca", "StopBits", std::nullopt},
                                  {"Balanca", c.Key, c.Text}}));
    Create();
    EXPECT_EQ(form->ComPort1->BaudRate(), c.Rate);
    EXPECT_EQ(form->ComPort1->DataBits(), c.Bits);
    EXPECT_EQ(form->ComPort1->StopBits(), c.Stop);
    // The display that belongs to the key under test.
    QLineEdit* shown = std::string(c.Key) == "BaudRate"   ? form->EdBitsSegundo
                       : std::string(c.Key) == "ByteSize" ? form->EdBitsDados
                                                          : form->EdBitsParada;
    // The display shows the ini text even when the port refuses it.
    EXPECT_EQ(shown->text(), QString::fromUtf8(c.Text));
}

// Unset keys read their defaults: rate "9600", data bits "8", stop bits "1".
INSTANTIATE_TEST_SUITE_P(
    Texts, LineSettingsTable,
    ::testing::Values(LineCase{"Rate110", "BaudRate", "110", br110, dbEight, sbOneStopBit},
                      LineCase{"Rate1200", "BaudRate", "1200", br1200, dbEight, sbOneStopBit},
                      LineCase{"Rate14400", "BaudRate", "14400", br14400, dbEight, sbOneStopBit},
                      LineCase{"Rate56000", "BaudRate", "56000", br56000, dbEight, sbOneStopBit},
                      LineCase{"Rate115200", "BaudRate", "115200", br115200, dbEight, sbOneStopBit},
                      LineCase{"Rate128000", "BaudRate", "128000", br128000, dbEight, sbOneStopBit},
                      LineCase{"Rate256000", "BaudRate", "256000", br256000, dbEight, sbOneStopBit},
                      LineCase{"RateWithBlankKept", "BaudRate", "9600 bps", br2400, dbEight, sbOneStopBit},
                      LineCase{"RateUnknownKept", "BaudRate", "9601", br2400, dbEight, sbOneStopBit},
                      LineCase{"RateEmptyKept", "BaudRate", "", br2400, dbEight, sbOneStopBit},
                      LineCase{"Bits5", "ByteSize", "5", br9600, dbFive, sbOneStopBit},
                      LineCase{"Bits6", "ByteSize", "6", br9600, dbSix, sbOneStopBit},
                      LineCase{"Bits7", "ByteSize", "7", br9600, dbSeven, sbOneStopBit},
                      LineCase{"Bits4Kept", "ByteSize", "4", br9600, dbEight, sbOneStopBit},
                      LineCase{"Bits1Kept", "ByteSize", "1", br9600, dbEight, sbOneStopBit},
                      LineCase{"StopOneAndHalf", "StopBits", "1,5", br9600, dbEight, sbOne5StopBits},
                      LineCase{"StopTwo", "StopBits", "2", br9600, dbEight, sbTwoStopBits},
                      LineCase{"StopWithPointKept", "StopBits", "1.5", br9600, dbEight, sbOneStopBit},
                      LineCase{"StopThreeKept", "StopBits", "3", br9600, dbEight, sbOneStopBit}),
    NamedBy(&LineCase::Name));

TEST_F(MainWindow, RefusedLineTextsKeepWhatThePreviousApplicationSet)
{
    // A first application sets 1200 baud and two stop bits.
    WriteIni(With(CompleteIni(), {{"Balanca", "BaudRate", "1200"}, {"Balanca", "StopBits", "2"}}));
    Create();
    // Texts the port refuses; calling visualiza directly applies the file again.
    WriteIni(With(CompleteIni(), {{"Balanca", "BaudRate", "1.200"}, {"Balanca", "StopBits", "1.5"}}));
    form->visualiza();
    // The refused texts keep the previous application's settings, not the built-in 2400 baud and
    // one stop bit, while the displays show the refused texts.
    EXPECT_EQ(form->ComPort1->BaudRate(), br1200);
    EXPECT_EQ(form->ComPort1->StopBits(), sbTwoStopBits);
    EXPECT_EQ(form->EdBitsSegundo->text(), QStringLiteral("1.200"));
    EXPECT_EQ(form->EdBitsParada->text(), QStringLiteral("1.5"));
}

TEST_F(MainWindow, EmptyOrAbsentBatchFileStartsNothing)
{
    // An empty key and an absent key, each on a fresh window.
    for (std::optional<std::string> bat : {std::optional<std::string>(""), std::optional<std::string>()}) {
        WriteIni(With(CompleteIni(), {{"BatIBC", "BatIBC", bat}}));
        Create();
        EXPECT_EQ(form->EdBatIBC->text(), QStringLiteral(".\\"));
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_TRUE(form->ComPort1->Connected());
        form.reset();
    }
}

TEST_F(MainWindow, MissingBatchFileIsNamedAndThePortStillOpens)
{
    WriteIni(With(CompleteIni(), {{"BatIBC", "BatIBC", "ibc\\nao_existe.bat"}}));
    Create();
    // One plain box, not a typed dialog, naming the file with its ".\" prefix; the start goes on
    // and the port opens.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages().at(0).kind, TShownMessage::Kind::Plain);
    EXPECT_EQ(messages.Texts().at(0),
              QString::fromUtf8("Impossível Executar .\\ibc\\nao_existe.bat! Verifique se o caminho esta correto!"));
    EXPECT_EQ(form->EdBatIBC->text(), QStringLiteral(".\\ibc\\nao_existe.bat"));
    EXPECT_TRUE(form->ComPort1->Connected());
}

TEST_F(MainWindow, BatchFileRunsToItsEndWhileThePortIsClosed)
{
    // The batch path in the ini uses a backslash; the form must find ibc/prepara.bat under the
    // working directory.
    std::filesystem::create_directory("ibc");
    // The script proves it ran in the working directory, and that it was waited for: it
    // writes its mark only after a pause.
    WriteFileBytes("ibc/prepara.bat", "sleep 0.2\necho feito > marca.txt\n");
    // The form prefixes ".\" and runs the file from the working directory.
    WriteIni(With(CompleteIni(), {{"BatIBC", "BatIBC", "ibc\\prepara.bat"}}));
    Create();
    // The mark is there as soon as Create returns, though the script pauses first, so creation
    // waited for the script to end.
    EXPECT_EQ(ReadFileBytes("marca.txt"), "feito\n");
    EXPECT_EQ(form->EdBatIBC->text(), QStringLiteral(".\\ibc\\prepara.bat"));
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(form->ComPort1->Connected());
}

// An executable batch file runs with its own interpreter, and the arguments after its path
// (a path with a blank, past a folder of the first word's name) reach it.
TEST_F(MainWindow, ExecutableBatchFileRunsWithItsInterpreterAndArguments)
{
    // The folder "ibc" makes a split at the first blank find a real folder, so only handling the
    // whole path "ibc novo\prepara.sh" reaches the script.
    std::filesystem::create_directory("ibc");
    std::filesystem::create_directory("ibc novo");
    // The script writes its argument count and its second argument.
    WriteFileBytes("ibc novo/prepara.sh",
                   "#!/bin/bash\nlista=(\"$@\")\necho \"${#lista[@]}:${lista[1]}\" > marca.txt\n");
    // Owner read, write and execute, so the file can be run through its interpreter line.
    std::filesystem::permissions("ibc novo/prepara.sh", std::filesystem::perms::owner_all);
    WriteIni(With(CompleteIni(), {{"BatIBC", "BatIBC", "ibc novo\\prepara.sh balanca \"linha 2\""}}));
    Create();
    EXPECT_TRUE(messages.Texts().empty());
    // Two arguments reached the script, and the quoted "linha 2" kept its blank as one argument.
    EXPECT_EQ(ReadFileBytes("marca.txt"), "2:linha 2\n");
    EXPECT_EQ(form->EdBatIBC->text(), QStringLiteral(".\\ibc novo\\prepara.sh balanca \"linha 2\""));
    EXPECT_TRUE(form->ComPort1->Connected());
}

// A file that cannot be started (its interpreter is missing) is named, and the start goes on.
TEST_F(MainWindow, BatchFileThatCannotStartIsNamedAndThePortStillOpens)
{
    // The interpreter line names a path that does not exist, so the file cannot start.
    WriteFileBytes("prepara.sh", "#!/nao/existe\necho feito > marca.txt\n");
    std::filesystem::permissions("prepara.sh", std::filesystem::perms::owner_all);
    WriteIni(With(CompleteIni(), {{"BatIBC", "BatIBC", "prepara.sh"}}));
    Create();
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts().at(0),
              QString::fromUtf8("Impossível Executar .\\prepara.sh! Verifique se o caminho esta correto!"));
    // The script never ran, yet the port still opens.
    EXPECT_FALSE(std::filesystem::exists("marca.txt"));
    EXPECT_TRUE(form->ComPort1->Connected());
}

TEST_F(MainWindow, MissingRequiredSettingOpensTheConfigurationWithThePortOpen)
{
    // Each gap leaves one required setting unusable: terminal absent, empty separator, zero record
    // length, a non-numeric position, absent weight length.
    const std::vector<IniKey> gaps[] = {
        {{"Terminal", "Terminal", std::nullopt}}, {{"Balanca", "SepDecimal", ""}},
        {{"Balanca", "NrRegistro", "0"}},         {{"Balanca", "PosPesoBruto", "x"}},
        {{"Balanca", "NrCrPesBruto", std::nullopt}},
    };
    for (const auto& gap : gaps) {
        SCOPED_TRACE(gap.at(0).Key);
        WriteIni(With(CompleteIni(), gap));
        // Reset per gap, since each round builds a new window.
        configurationRuns = 0;
        bool portOpenMeanwhile = false;
        // Records whether the port was open at the moment the dialog came up, then leaves without
        // Ok.
        configuration = [&] {
            portOpenMeanwhile = comm.DeviceOpen();
            return static_cast<int>(mrCancel);
        };
        Create();
        EXPECT_EQ(configurationRuns, 1);
        // The port is opened before the dialog is shown for a missing setting.
        EXPECT_TRUE(portOpenMeanwhile);
        // Leaving it without Ok ends the program; the window being created is only hidden.
        EXPECT_TRUE(form->TerminateRequested());
        EXPECT_TRUE(form->isHidden());
        form.reset();
    }
}

// Starts without a terminal so the dialog opens during creation.
TEST_F(MainWindow, OkInTheConfigurationAppliesItAgainNested)
{
    WriteIni(With(CompleteIni(), {{"Terminal", "Terminal", std::nullopt}}));
    int round = 0;
    configuration = [&] {
        // The first Ok still leaves a gap, the second completes the file.
        ++round;
        WriteIni(round == 1 ? With(CompleteIni(), {{"Balanca", "SepDecimal", ""}}) : CompleteIni());
        return static_cast<int>(mrOk);
    };
    Create();
    // Each Ok applies the file again from the start, so two Oks mean two dialogs.
    EXPECT_EQ(configurationRuns, 2);
    EXPECT_FALSE(form->TerminateRequested());
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_EQ(form->Terminal, "T01");
    // One server check and one port opening per application: creation plus two nested ones, three
    // in all.
    EXPECT_EQ(server->Runs(), (Strings{"S P1 = $h", "S P1 = $h", "S P1 = $h"}));
    EXPECT_EQ(CreateFileCalls(), 3);
}

TEST_F(MainWindow, ConfigurationFromTheMenuIsAppliedWhateverItsResult)
{
    WriteIni(CompleteIni());
    Create();
    form->show();
    configuration = [] {
        // The dialog writes a new namespace and port but returns Cancel.
        WriteIni(With(CompleteIni(), {{"Namespace", "Namespace", "OUTRO"}, {"Balanca", "Porta", "COM2"}}));
        return static_cast<int>(mrCancel);
    };
    form->mmiConfiguracao->trigger();
    EXPECT_EQ(configurationRuns, 1);
    // The menu's application opened the port a second time, now at COM2.
    EXPECT_EQ(CreateFileCalls(), 2);
    EXPECT_EQ(comm.CallsNamed("CreateFileA").at(1).Text, "\\\\.\\COM2");
    // The new namespace shows at once; the control keeps the one it started with.
    EXPECT_EQ(form->EdConexao->text(), QStringLiteral("OUTRO"));
    EXPECT_EQ(form->VisM1->NameSpace(), "SISTEMAS");
    EXPECT_FALSE(form->TerminateRequested());
    // Applied from the menu, nothing ends the program and the window stays shown.
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindow, RefusalAfterCreationClosesTheWindowAndEndsTheProgram)
{
    WriteIni(CompleteIni());
    Create();
    form->show();
    // A negative stored-decimals key, refused after the window already exists.
    WriteIni(With(CompleteIni(), {{"Balanca", "QtdeDecGrava", "-1"}}));
    form->visualiza();
    EXPECT_EQ(messages.Texts().at(0), MessageA("qtdeDecGrava"));
    // Unlike a refusal during creation, which only hides the window, this one closes it and ends
    // the program.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TerminateRequested());
}

TEST_F(MainWindow, VisualizaResetsTheReceiveState)
{
    WriteIni(CompleteIni());
    Create();
    // Receive state left as if reading were under way.
    form->SemPeso = true;
    form->Registro = "2  12";
    form->Gravar = false;
    // visualiza empties the record, clears the empty-weight watch and re-arms storing while the
    // button is hidden.
    form->visualiza();
    EXPECT_TRUE(form->Registro.empty());
    EXPECT_FALSE(form->SemPeso);
    EXPECT_TRUE(form->Gravar);
    form->BitBtn1->setVisible(true);
    // With the button shown, visualiza leaves storing disarmed until the button is pressed.
    form->visualiza();
    EXPECT_FALSE(form->Gravar);
}

// --- Handlers ---------------------------------------------------------------------------

TEST_F(MainWindow, ServerErrorBoxListsErrorCodeAndTenRegistersOnCarriageReturns)
{
    WriteIni(CompleteIni());
    Create();
    // Registers alternate between integers (i * 10) and texts ("v" + i), so the box must print
    // both kinds.
    for (int i = 0; i < 10; ++i)
        server->SetP(i, i % 2 ? TVariant("v" + std::to_string(i)) : TVariant(i * 10));
    server->SetCode("S X=1/0");
    // Queues the fake's answer to the next run: this one fails with the given error text.
    server->Answer({.error = "%GTM-E-DIVZERO, Attempt to divide by zero"});
    // Setting the exec flag starts the run, and the failing run brings up the error box.
    server->SetExecFlag(1);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages().at(0).Type, TMsgDlgType::mtError);
    EXPECT_EQ(messages.Messages().at(0).Buttons, mbOK);
    // The error text, the code and P0 to P9, each on its own line separated by a lone carriage
    // return, with none after the last register.
    EXPECT_EQ(messages.Texts().at(0), QStringLiteral("%GTM-E-DIVZERO, Attempt to divide by zero\rCode = S X=1/0\r"
                                                     "P0 = 0\rP1 = v1\rP2 = 20\rP3 = v3\rP4 = 40\rP5 = v5\r"
                                                     "P6 = 60\rP7 = v7\rP8 = 80\rP9 = v9"));
}

TEST_F(MainWindow, LineErrorIsShownAndPurgesBothQueues)
{
    WriteIni(CompleteIni());
    Create();
    // Bytes waiting in the driver show whether the purge clears the receive queue.
    comm.QueueInput("lixo");
    // Only the error handler's purge is counted.
    comm.ClearCalls();
    form->ComPort1Error(form->ComPort1, TComErrors{});
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages().at(0).kind, TShownMessage::Kind::Plain);
    EXPECT_EQ(messages.Texts().at(0), QStringLiteral("Erro na leitura da porta Com"));
    ASSERT_EQ(Purges(), 1);
    // One purge clearing both the transmit and the receive queue.
    EXPECT_EQ(comm.CallsNamed("PurgeComm").at(0).Arg1, WinComm::PURGE_TXCLEAR | WinComm::PURGE_RXCLEAR);
    EXPECT_TRUE(comm.QueuedInput().empty());
}

TEST_F(MainWindow, WeighingButtonArmsStoringAndDisablesItself)
{
    WriteIni(CompleteIni());
    Create();
    // Showing the button and applying the file again selects button mode, so storing starts
    // disarmed.
    form->BitBtn1->setVisible(true);
    form->visualiza();
    ASSERT_FALSE(form->Gravar);
    // A click arms storing for the next record and disables the button; a failed store enables it
    // again, as the button-mode failure tests show.
    form->BitBtn1->click();
    EXPECT_TRUE(form->Gravar);
    EXPECT_FALSE(form->BitBtn1->isEnabled());
}

TEST_F(MainWindow, F10PressesTheButtonOnlyWhileItIsShownEvenDisabled)
{
    WriteIni(CompleteIni());
    Create();
    // With the button hidden F10 changes nothing, whatever Gravar holds.
    form->Gravar = false;
    form->Action1->trigger();
    EXPECT_FALSE(form->Gravar);
    EXPECT_TRUE(form->BitBtn1->isEnabled());

    form->BitBtn1->setVisible(true);
    form->BitBtn1->setEnabled(false);
    // Shown but disabled, F10 still arms storing, unlike a click or Enter on a disabled button.
    form->Action1->trigger();
    EXPECT_TRUE(form->Gravar);
}

TEST_F(MainWindow, EnterPressesTheVisibleEnabledButton)
{
    WriteIni(CompleteIni());
    Create();
    form->BitBtn1->setVisible(true);
    form->visualiza();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter reaches the default button: it arms storing and disables itself.
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(form->Gravar);
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    form->Gravar = false;
    // The button is now disabled, so the second Enter arms nothing.
    QApplication::sendEvent(form.get(), &enter);
    EXPECT_FALSE(form->Gravar);
}

TEST_F(MainWindow, RightClickAnywhereOpensThePopupMenu)
{
    WriteIni(CompleteIni());
    Create();
    form->show();
    // A child display, the value field, a label and the window itself: each must bring up the same
    // popup.
    for (QWidget* target : std::initializer_list<QWidget*>{form->EdPesoLido, form->EdValor1, form->lbEmpresa, form.get()}) {
        SCOPED_TRACE(target->objectName().toStdString());
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(form->ppmMenu->isVisible());
        // Hidden again so the next target is checked from a closed menu.
        form->ppmMenu->hide();
    }
}

TEST_F(MainWindow, CloseFromTheMenuEndsTheProgram)
{
    WriteIni(CompleteIni());
    Create();
    form->show();
    // The close entry hides the window and asks the program to end.
    form->mmiFechar->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->TerminateRequested());
}

TEST_F(MainWindow, EndedWhileTheConfigurationWindowIsOpen_DoesNotApplyTheFileAgain)
{
    WriteIni(CompleteIni());
    Create();
    form->show();
    // Port openings so far, to show the menu's dialog adds none.
    const int opens = CreateFileCalls();
    // As a termination signal does while the configuration window is open.
    configuration = [this] {
        // Closing the program from inside the open dialog, before it returns.
        form->mmiFecharClick(form.get());
        return static_cast<int>(mrCancel);
    };
    form->mmiConfiguracao->trigger();
    EXPECT_EQ(configurationRuns, 1);
    EXPECT_TRUE(form->TerminateRequested());
    // Once the end was requested, the file is not applied again after the dialog: no new opening,
    // and the open port is left as it was.
    EXPECT_EQ(CreateFileCalls(), opens);
    EXPECT_TRUE(form->ComPort1->Connected());
}

TEST_F(MainWindow, ExceptionFromAMenuHandlerIsReportedAndTheProgramGoesOn)
{
    WriteIni(CompleteIni());
    Create();
    // Only the next CreateFileA fails, with access denied (Windows error 5).
    comm.FailNext("CreateFileA", WinComm::ERROR_ACCESS_DENIED);
    form->mmiConfiguracao->trigger();
    ASSERT_EQ(messages.Exceptions().size(), 1u);
    // The exception is reported with its Windows error code, and the program goes on.
    EXPECT_NE(messages.Exceptions().at(0).find("(win error code: 5)"), std::string::npos);
    // The port was closed for the new application and could not be reopened.
    EXPECT_FALSE(form->ComPort1->Connected());
    EXPECT_EQ(configurationRuns, 1);
    EXPECT_FALSE(form->TerminateRequested());
}

// --- The reader, seen through the comm layer ----------------------------------------------

TEST_F(MainWindow, HexadecimalModeReadsAtMost1024BytesPerReadAndHandlesEveryByte)
{
    // In hexadecimal mode the stability setting is hex text: "02" is matched with the byte 0x02
    // that starts each frame below.
    WriteIni(With(CompleteIni(), {{"Balanca", "TpChEstabiliz", "HEXADECIMAL"}, {"Balanca", "ChEstabiliz", "02"}}));
    Create();
    // 250 frames of ten record bytes and a terminator: 2750 bytes in one event.
    std::string stream;
    // Each frame is 11 bytes: 0x02, seven weight characters, "kg" and a carriage return; 250
    // frames make 2750.
    for (int i = 0; i < 250; ++i)
        stream += std::string("\x02") + "  12,50" + "kg" + "\r";
    comm.ClearCalls();
    Receive(stream);
    Strings sizes;
    for (const auto& call : comm.CallsNamed("ReadFile"))
        sizes.push_back(std::to_string(call.Arg1));
    // Reads of at most 1024 bytes until the event's count is met: 1024 + 1024 + 702 = 2750.
    EXPECT_EQ(sizes, (Strings{"1024", "1024", "702"}));
    // The start-up check plus a kill and a set for each of the 250 frames.
    EXPECT_EQ(server->Runs().size(), 1u + 2 * 250);
    // Weights are stored in thousandths: 12,50 gives 12500.
    EXPECT_EQ(Stored(), "12500");
    EXPECT_TRUE(comm.QueuedInput().empty());
    // The last terminator emptied the record.
    EXPECT_TRUE(form->Registro.empty());
}

TEST_F(MainWindow, HexadecimalModeStopsReadingWhenTheDriverHasNoMore)
{
    WriteIni(With(CompleteIni(), {{"Balanca", "TpChEstabiliz", "HEXADECIMAL"}}));
    Create();
    comm.ClearCalls();
    // The event claims 3000 bytes but only 10 are queued.
    Receive("2  12,50kg", 3000);
    // One read asking for 1024 returned 10 bytes, fewer than asked, so reading stops there.
    ASSERT_EQ(comm.CallsNamed("ReadFile").size(), 1u);
    EXPECT_EQ(comm.CallsNamed("ReadFile").at(0).Arg1, 1024u);
    EXPECT_EQ(Stored(), "12500");
}

TEST_F(MainWindow, CountLargerThanTheBytesReadHandlesOnlyTheBytesRead)
{
    WriteIni(CompleteIni());
    Create();
    // Only 8 of the claimed 500 bytes arrive: they wait in Registro, and no record is shown yet.
    Receive("2  12,50", 500);
    EXPECT_EQ(form->Registro, "2  12,50");
    EXPECT_TRUE(form->EdRegLido->text().isEmpty());
    Receive("kg", 64);
    // The record is complete at its ten-byte length, without a terminator, and is stored.
    EXPECT_EQ(form->EdRegLido->text(), QStringLiteral("2  12,50kg"));
    EXPECT_EQ(Stored(), "12500");
}

TEST_F(MainWindow, UnknownReadingModeReadsNothing)
{
    // Mode names are matched as written, so lowercase "ascii" selects no mode.
    WriteIni(With(CompleteIni(), {{"Balanca", "TpChEstabiliz", "ascii"}}));
    Create();
    comm.ClearCalls();
    Receive("2  12,50kg");
    EXPECT_TRUE(comm.CallsNamed("ReadFile").empty());
    // Nothing was read, so the bytes stay in the driver's queue.
    EXPECT_EQ(comm.QueuedInput(), "2  12,50kg");
    EXPECT_TRUE(form->Registro.empty());
    // No record was complete: the weight watch does not count the event.
    EXPECT_FALSE(form->SemPeso);
    EXPECT_TRUE(form->Gravar);
}

TEST_F(MainWindow, WeightWithoutSeparatorPurgesAndInAsciiModeDropsTheRestOfTheEvent)
{
    WriteIni(CompleteIni());
    Create();
    comm.ClearCalls();
    // The first record's weight has no comma; the second record is valid.
    Receive("2   1250kg\r2  12,50kg\r");
    EXPECT_EQ(Purges(), 1);
    EXPECT_EQ(form->EdPesoLido->text(), QStringLiteral("1250"));
    // The digits are stored as a whole number; the second record of the event is dropped.
    EXPECT_EQ(Stored(), "1250000");
    EXPECT_TRUE(form->Registro.empty());
    // The start-up check, then one kill and one set for the first record only.
    EXPECT_EQ(server->Runs().size(), 3u);
}

TEST_F(MainWindow, WeightWithoutSeparatorInHexadecimalModeGoesOnWithTheBufferedBytes)
{
    // Same separator-less weight, now in hexadecimal mode.
    WriteIni(With(CompleteIni(), {{"Balanca", "TpChEstabiliz", "HEXADECIMAL"}}));
    Create();
    comm.ClearCalls();
    // The purge empties the driver's queue, not the bytes already read: the record right
    // after the emptied one is handled (no terminator is skipped after an emptied record).
    Receive("2   1250kg2  12,50kg");
    EXPECT_EQ(Purges(), 1);
    // The following record in the buffer was stored, so its weight display shows it.
    EXPECT_EQ(Stored(), "12500");
    EXPECT_EQ(form->EdPesoLido->text(), QStringLiteral("12,50"));
}

TEST_F(MainWindow, FailedConversionWhileStoringIsReportedPurgedAndEmptied)
{
    WriteIni(CompleteIni());
    Create();
    // A non-zero value, so the reset to zero after the failure can be seen.
    form->EdValor1->SetValor(99 * 10000);
    comm.ClearCalls();
    // "  a,b " is no number; the second record of the event follows.
    Receive("2   a,b kg\r2  12,50kg\r");
    ASSERT_EQ(messages.Messages().size(), 1u);
    // One error box, then a purge, and the value field reset to zero.
    EXPECT_EQ(messages.Texts().at(0), QString::fromUtf8("Registro com Problema , aperte Saída Novamente !"));
    EXPECT_EQ(messages.Messages().at(0).Type, TMsgDlgType::mtError);
    EXPECT_EQ(messages.Messages().at(0).Buttons, mbOK);
    EXPECT_EQ(Purges(), 1);
    EXPECT_EQ(form->EdValor1->Text(), "0,00");
    EXPECT_TRUE(form->Registro.empty());
    // The kill ran before the conversion failed; the rest of the event was dropped.
    EXPECT_EQ(server->Runs(), (Strings{"S P1 = $h", "K ^PESAGEM(P0,P1)"}));
    // Continuous mode stays armed.
    EXPECT_TRUE(form->Gravar);
}

TEST_F(MainWindow, StoringReadsTheWeightsCommaWhateverTheLocaleSeparator)
{
    // The locale decimal mark becomes a point for this test.
    FormatSettingsGuard point('.', "mm/dd/yyyy", '/');
    WriteIni(CompleteIni());
    Create();
    // The weight is read with a comma as its decimal mark even under this locale.
    Receive("2  12,50kg");
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(Stored(), "12500");
    // A point is no decimal mark of the weight text, under either locale.
    Receive("x2  12.50kg");
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts().at(0), QString::fromUtf8("Registro com Problema , aperte Saída Novamente !"));
}

TEST_F(MainWindow, FailedStoreInButtonModeDisarmsAndEnablesTheButton)
{
    WriteIni(CompleteIni());
    Create();
    form->BitBtn1->setVisible(true);
    // Button mode, then a click arms a single store.
    form->visualiza();
    form->BitBtn1->click();
    // The weight "  abcd" cannot be converted.
    Receive("2   abcdkg");
    EXPECT_EQ(messages.Texts().size(), 1u);
    // A failed store disarms storing and enables the button for another try.
    EXPECT_FALSE(form->Gravar);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
}

TEST_F(MainWindow, StoreSetsRegistersInOrderAndShowsTheValueReadBack)
{
    // A terminal with a double quote shows it reaches the register as written.
    WriteIni(With(CompleteIni(), {{"Empresa", "Empresa", "12"}, {"Terminal", "Terminal", "BAL\"1"}}));
    Create();
    // The log from here holds only this record's runs.
    server->ClearLog();
    Receive("2  12,5 kg");
    // Every run sets P0 and P1 again before its code: first the kill, then the set with the weight
    // in P2.
    EXPECT_EQ(server->Log(), (Strings{"P0=12", "P1=BAL\"1", "Code=K ^PESAGEM(P0,P1)", "ExecFlag=1", "P0=12",
                                      "P1=BAL\"1", "P2=12500", "Code=set ^PESAGEM(P0,P1)=P2 ", "ExecFlag=1"}));
    // The company is passed as an integer, not as text.
    EXPECT_TRUE(server->P0().IsInteger());
    EXPECT_EQ(Stored("12", "BAL\"1"), "12500");
    // The stored value is shown as stored; the value field shows it read back with two decimals,
    // 12,50.
    EXPECT_EQ(form->EdPesoGravado->text(), QStringLiteral("12500"));
    EXPECT_EQ(form->EdValor1->Text(), "12,50");
}

struct StoreFailureCase {
    const char* name;
    // Runs of the store that work before the failing one.
    int runsBefore;
    // The node's value after the failed store.
    const char* stored;
};

void PrintTo(const StoreFailureCase& c, std::ostream* out)
{
    *out << "run " << c.runsBefore + 1 << " fails, the node holds " << Printable(c.stored);
}

class MainWindowStoreFailure : public MainWindow, public ::testing::WithParamInterface<StoreFailureCase> {};

TEST_P(MainWindowStoreFailure, ServerFailureIsAFailedStoreWithItsBoxAndSteps)
{
    WriteIni(CompleteIni());
    Create();
    // A first record stored cleanly, so the node holds 12500 before the failure.
    Receive("2  12,50kg\r");
    ASSERT_EQ(form->EdPesoGravado->text(), QStringLiteral("12500"));
    ASSERT_TRUE(messages.Messages().empty());
    comm.ClearCalls();
    server->ClearLog();
    // Each empty answer lets one run succeed; the next run gets the error.
    for (int i = 0; i < GetParam().runsBefore; ++i)
        server->Answer({});
    server->Answer({.error = "%GTM-E-GVSUBOFLOW, Maximum combined length of subscripts exceeded"});

    // Two frames in one event; the first one's store fails.
    Receive("2  13,00kg\r2  14,00kg\r");

    // The server's error box, then the failed store's box.
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_TRUE(messages.Texts().at(0).startsWith(QStringLiteral("%GTM-E-GVSUBOFLOW, Maximum")));
    EXPECT_EQ(messages.Texts().at(1), QString::fromUtf8("Registro com Problema , aperte Saída Novamente !"));
    // The stored-weight display keeps the previous store.
    EXPECT_EQ(form->EdPesoGravado->text(), QStringLiteral("12500"));
    EXPECT_EQ(Stored(), GetParam().stored);
    // Runs stop at the failing one, so the second frame of the event is never stored.
    EXPECT_EQ(server->Runs().size(), static_cast<size_t>(GetParam().runsBefore + 1)) << "the rest of the event ran";
    // A failed store purges once, resets the value field and empties the record.
    EXPECT_EQ(Purges(), 1);
    EXPECT_EQ(form->EdValor1->Text(), "0,00");
    EXPECT_TRUE(form->Registro.empty());
    EXPECT_TRUE(form->Gravar) << "continuous mode stays armed";
    EXPECT_TRUE(messages.Exceptions().empty());
}

// The record's fields are laid out once the event is handled, but a box shown before finds
// them showing the record: the server's error box, then the failed store's.
TEST_P(MainWindowStoreFailure, BoxesFindTheRecordShown)
{
    WriteIni(CompleteIni());
    Create();
    Receive("2  12,50kg\r");
    for (int i = 0; i < GetParam().runsBefore; ++i)
        server->Answer({});
    server->Answer({.error = "%GTM-E-GVSUBOFLOW, Maximum combined length of subscripts exceeded"});
    // The fields seen when each of the two boxes comes up.
    const std::vector<QStringList> shown = FieldsAtEachBox("2  13,00kg\r");
    ASSERT_EQ(shown.size(), 2u);
    for (const QStringList& fields : shown)
        EXPECT_EQ(fields, (QStringList{"2  13,00kg", "10", "13,00"}));
}

// Kill fails: the node keeps the earlier 12500; set fails after a working kill: the node is gone.
INSTANTIATE_TEST_SUITE_P(Runs, MainWindowStoreFailure,
                         ::testing::Values(StoreFailureCase{"Kill", 0, "12500"}, StoreFailureCase{"Set", 1, "<none>"}),
                         NamedBy(&StoreFailureCase::name));

TEST_F(MainWindow, FailedKillOfAnUnstableRecordShowsItsBoxOverTheRecord)
{
    // Only records starting with "2" are stable.
    WriteIni(With(CompleteIni(), {{"Balanca", "ChEstabiliz", "2"}}));
    Create();
    Receive("2  12,50kg\r");
    server->Answer({.error = "%GTM-E-GVSUBOFLOW, Maximum combined length of subscripts exceeded"});
    // A "1" record is unstable, and its kill fails.
    const std::vector<QStringList> shown = FieldsAtEachBox("1  13,00kg\r");
    // The weight of an unstable record is not shown: the field keeps the last one.
    ASSERT_EQ(shown.size(), 1u);
    // One box only: an unstable record is not stored, so no failed-store box follows.
    EXPECT_EQ(shown.at(0), (QStringList{"1  13,00kg", "10", "12,50"}));
    EXPECT_EQ(form->EdRegLido->text(), QStringLiteral("1  13,00kg"));
}

TEST_F(MainWindow, ServerFailureWhileStoringInButtonModeDisarmsAndEnablesTheButton)
{
    WriteIni(CompleteIni());
    Create();
    form->BitBtn1->setVisible(true);
    form->visualiza();
    form->BitBtn1->click();
    // The kill, the first run after the click, fails.
    server->Answer({.error = "%GTM-E-UNDEF"});
    Receive("2  12,50kg\r");
    // The server's box and the failed store's box.
    EXPECT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(Stored(), "<none>");
    // As for a conversion failure, storing is disarmed and the button enabled again.
    EXPECT_FALSE(form->Gravar);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
}

TEST_F(MainWindow, PurgeFailingInTheReaderLeavesTheHandler)
{
    WriteIni(CompleteIni());
    Create();
    // Only the next purge fails.
    comm.FailNext("PurgeComm", WinComm::ERROR_GEN_FAILURE);
    // The separator-less weight causes a purge, and its failure leaves RxChar as an EComPort
    // thrown to the caller.
    EXPECT_THROW(Receive("2   1250kg"), EComPort);
}

// --- The reader's rules, event by event -----------------------------------------------------

namespace {

// Ten-byte records of CompleteIni's scale with the stability character "2", and what the
// fake server sees of the node of company 1 and terminal T01.
const std::string kKill = "K 1,T01";
// The fake records each set as "S company,terminal=value".
std::string Set(const std::string& Weight) { return "S 1,T01=" + Weight; }

// Every byte of Bytes as an event of its own.
Strings ByteByByte(const std::string& Bytes)
{
    // One single-byte event per byte, to cover records built over many events.
    Strings events;
    for (const char b : Bytes)
        events.emplace_back(1, b);
    return events;
}

} // namespace

struct ReaderCase {
    const char* Name;
    // Changes to CompleteIni with ChEstabiliz "2".
    std::vector<IniKey> Changes;
    // What each receive event brings.
    Strings Events;
    // Then: the node's kills and sets, the record being assembled, storing armed, boxes shown.
    Strings NodeRuns;
    // What Registro holds after the last event.
    std::string Registro;
    // Whether storing is still armed.
    bool Gravar;
    // Number of boxes shown in all.
    size_t Boxes;
};

// Prints events cut to their first 12 bytes, noting the full size of longer ones.
void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.Events.size() << " events:";
    for (const std::string& event : c.Events) {
        *out << " " << Printable(event.substr(0, 12));
        if (event.size() > 12)
            *out << "... (" << event.size() << " bytes)";
    }
}

class ReaderRules : public MainWindow, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderRules, EventsGiveTheseNodeRunsAndState)
{
    const ReaderCase& c = GetParam();
    // The case's changes are applied after ChEstabiliz "2", so a case may override it too.
    WriteIni(With(With(CompleteIni(), {{"Balanca", "ChEstabiliz", "2"}}), c.Changes));
    Create();
    // No box at start, so every box counted came from the events.
    ASSERT_TRUE(messages.Texts().empty());
    for (const std::string& event : c.Events)
        Receive(event);
    EXPECT_EQ(server->NodeRuns, c.NodeRuns);
    EXPECT_EQ(form->Registro, c.Registro);
    EXPECT_EQ(form->Gravar, c.Gravar);
    EXPECT_EQ(messages.Texts().size(), c.Boxes);
}

// A blank weight field: its store fails (the empty text is no number) with a box.
const std::string kBlank = "2       kg";

// Stable records give a kill and a set, unstable ones a kill only, and the byte after a complete
// record is skipped. Two events in a row whose records fail on a blank weight disarm storing, so
// the third record gives no run at all; an event that completes no record does not break that run
// of two. With a zero length every byte ends an empty record, tested for stability alone.
INSTANTIATE_TEST_SUITE_P(
    Events, ReaderRules,
    ::testing::Values(
        ReaderCase{"FramesWithTheirTerminatorInOneEvent", {}, {"2  12,50kg\r2  13,75kg\r"},
                   {kKill, Set("12500"), kKill, Set("13750")}, "", true, 0},
        ReaderCase{"RecordSplitOverThreeEventsRightAfterStart", {}, {"2  ", "12,5", "0kg"},
                   {kKill, Set("12500")}, "2  12,50kg", true, 0},
        ReaderCase{"FramesByteByByteFromTheStart", {}, ByteByByte("2  12,50kg\r2  13,75kg\r"),
                   {kKill, Set("12500"), kKill, Set("13750")}, "", true, 0},
        ReaderCase{"UnstableFirstThenARecordInTwoPieces", {}, {"3  12,50kg", "\r", "2  13", ",00kg\r"},
                   {kKill, kKill, Set("13000")}, "", true, 0},
        // The terminator came with the unstable record: the next event starts a record.
        ReaderCase{"UnstableWithItsTerminatorThenTheNextFrame", {}, {"3  12,50kg\r", "2  13,00kg\r"},
                   {kKill, kKill, Set("13000")}, "", true, 0},
        ReaderCase{"UnstableWithItsTerminatorInHexadecimalMode",
                   {{"Balanca", "TpChEstabiliz", "HEXADECIMAL"}, {"Balanca", "ChEstabiliz", "02"}},
                   {"\x03  12,50kg\xff", "\x02  13,00kg\xff"},
                   {kKill, kKill, Set("13000")}, "", true, 0},
        // An unstable record that ended its event: the next event's first byte is discarded.
        ReaderCase{"UnstableEndingItsEventThenItsTerminator", {}, {"3  12,50kg", "\r2  13,00kg\r"},
                   {kKill, kKill, Set("13000")}, "", true, 0},
        ReaderCase{"UnstableEndingItsEventThenAFrameWithoutTheTerminator", {}, {"3  12,50kg", "2  13,00kg\r"},
                   {kKill, kKill}, "  13,00kg\r", true, 0},
        ReaderCase{"NoiseThenFrames", {}, {Noise(300), "2  12,50kg\r", "2  13,75kg\r"},
                   {kKill, kKill, Set("12500"), kKill, Set("13750")}, "", true, 0},
        ReaderCase{"ZerosThenFrames", {}, {std::string(500, '\0'), "2  12,50kg\r"},
                   {kKill, kKill, Set("12500")}, "", true, 0},
        ReaderCase{"FfBytesThenFrames", {}, {std::string(500, '\xff'), "2  12,50kg\r"},
                   {kKill, kKill, Set("12500")}, "", true, 0},
        // No byte between records: the second is cut one byte late and is unstable; the
        // rest of its event is dropped and the next event starts a record.
        ReaderCase{"BackToBackRecordsInOneEvent", {}, {"2  12,50kg2  13,00kg2  14,00kg"},
                   {kKill, Set("12500"), kKill}, "", true, 0},
        ReaderCase{"BackToBackRecordsEachInItsOwnEvent", {}, {"2  12,50kg", "2  13,00kg", "2  14,00kg", "2  15,00kg"},
                   {kKill, Set("12500"), kKill, kKill, Set("15000")}, "2  15,00kg", true, 0},
        // Two bytes after each record: the first stays in the record, the second is discarded.
        ReaderCase{"CarriageReturnAndLineFeedWithTheLengthOfRecordAndCarriageReturn", {{"Balanca", "NrRegistro", "11"}},
                   {"2  12,50kg\r\n2  13,75kg\r\n"}, {kKill, Set("12500"), kKill, Set("13750")}, "", true, 0},
        // No byte between records: with the length one less, each record's last byte is
        // the one discarded.
        ReaderCase{"BackToBackRecordsWithTheLengthOneLess", {{"Balanca", "NrRegistro", "9"}},
                   {"2  12,50kg2  13,75kg", "2  14,00kg"},
                   {kKill, Set("12500"), kKill, Set("13750"), kKill, Set("14000")}, "", true, 0},
        ReaderCase{"UnstableRightAfterStartKillsTheTerminalsNode", {{"Empresa", "Empresa", "7"}}, {"3  12,50kg\r"},
                   {"K 7,T01"}, "", true, 0},
        // The weight watch: two events in a row whose records have a blank weight field.
        ReaderCase{"TwoEventsWithBlankWeightsDisarmStoring", {}, {kBlank + "\r", kBlank + "\r", "2  12,50kg\r"},
                   {kKill, kKill}, "", false, 2},
        ReaderCase{"EventCompletingNoRecordDoesNotCountBetweenBlankWeights", {},
                   {kBlank + "\r", kBlank.substr(0, 3), kBlank.substr(3) + "\r"}, {kKill, kKill}, "", false, 2},
        ReaderCase{"NegativeRecordLengthNeverCompletesAndKeepsStoringArmed", {{"Balanca", "NrRegistro", "-1"}},
                   {"2  12,50kg\r", "2  13,00kg\r"}, {}, "", true, 0},
        // Every byte ends as an empty record; the stability test is made on it alone.
        ReaderCase{"ZeroRecordLengthKillsOnAnUnstableByteAndStoresNothing", {{"Balanca", "NrRegistro", "0"}},
                   {"2X2"}, {kKill}, "", true, 0}),
    NamedBy(&ReaderCase::Name));

// Each kill sets the registers first: right after the start P1 holds the server check's
// value, which names no terminal.
TEST_F(MainWindow, UnstableRecordKillsThisWorkstationsNodeWithTheRegistersSetFirst)
{
    WriteIni(With(CompleteIni(), {{"Balanca", "ChEstabiliz", "2"}, {"Empresa", "Empresa", "7"}}));
    Create();
    // The node of this terminal, and one under the value P1 holds after the start-up check.
    server->Pesagem = {{{"7", "T01"}, "78250"}, {{"7", ScaleServerFake::Horolog}, "other"}};
    server->ClearLog();
    Receive("3  46,00kg\r");
    // The registers are set to this company and terminal before the kill, not left at the check's
    // value.
    EXPECT_EQ(server->Log(), (Strings{"P0=7", "P1=T01", "Code=K ^PESAGEM(P0,P1)", "ExecFlag=1"}));
    EXPECT_TRUE(server->P0().IsInteger());
    EXPECT_EQ(Stored("7", "T01"), "<none>");
    // Only this terminal's node is killed; the node under the check's value stays.
    EXPECT_EQ(Stored("7", ScaleServerFake::Horolog), "other");
}
