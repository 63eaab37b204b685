/*
 * Reads the scale's weight from a serial line and stores it through the M server control as this
 * workstation's current weight. The constructor builds the components, the displays and the
 * layout, then FormCreate runs visualiza, which applies "mirtal.ini" to the server control, the
 * port and the displays and then opens the port. Each receive event appends bytes to Registro, and
 * every record of NrRegistro bytes goes through TratarRegistro, which checks stability, cuts out
 * the weight and, while Gravar is set, stores it with GravarPeso. Display updates made during an
 * event are queued by MostrarNoFim and written by MostrarPendentes. A close during creation only
 * hides the window; any later close ends the event loop.
 */
#include "app/FrmTrevask.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/ConfNamespace.h"
#include "app/FrmMorvidConfig.h"
#include "mbind/CurrencyText.h"
#include "mbind/EdValor.h"
#include "mbind/MGlobal.h"
#include "mbind/MText.h"
#include "mbind/MenuInfo.h"
#include "platform/IniFiles.h"
#include "platform/Process.h"
#include "serial/CPort.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Edit.h"
#include "toolkit/SysUtils.h"
#include "toolkit/Win1252.h"
#include "vism/VisM.h"

// Set first thing in the constructor; the destructor clears it only while it still points at that
// window.
TFormTrevask* FormTrevask = nullptr;

namespace {

// AplicarEmpresa, LerDecimais, AplicarPorta and ExecutarBat each open this file with their own
// TIniFile.
const char* const kArquivoIni = ".\\mirtal.ini";
const char* const kBalanca = "Balanca";

// The M commands of the weighing node: P0 the company, P1 the terminal, P2 the weight.
const char* const kMatarPeso = "K ^PESAGEM(P0,P1)";
// GravarPeso fills P2 with EdValor1's ValorM after killing the same node.
const char* const kGravarPeso = "set ^PESAGEM(P0,P1)=P2 ";
// ChecarServidor clears P1 before this runs, so only a P1 this code fills counts as a reachable
// server.
const char* const kChecarServidor = "S P1 = $h";

// Line breaks inside the application's messages.
const QString kQuebra = QStringLiteral("\n\r");

// The accented literals in this file are UTF-8 and are converted here before they are shown.
QString Texto(const char* Utf8)
{
    return QString::fromUtf8(Utf8);
}

// The section is named literally, with the same text as kBalanca; kQuebra puts "\n\r" between the
// parts of the message.
QString MensagemDecimais(const char* Chave)
{
    const QString aspas = QStringLiteral("\"");
    return Texto("Não foi configurado o parâmetro de Inicialização ") + aspas + Texto(Chave) + aspas + kQuebra +
           Texto("na seção ") + aspas + Texto("Balanca") + aspas +
           Texto(" que deve conter o número de decimais do ") + kQuebra + Texto("peso enviado pela balança") +
           kQuebra + Texto("Após configurar estes campos verifique se os pesos estão ") + kQuebra +
           Texto(" sendo enviados corretamente!");
}

// The weight text times 10000. The reader itself writes "," before the decimals, so the
// text is read with "," whatever the locale's separator: read with the locale's, every
// store failed on a machine whose locale writes "." (C, en_US).
int64_t PesoToCurr(const std::string& Text)
{
    // Example: "12,34" gives 123400. "12.34" is not read with ",", so the call fails and the
    // EConvertError reaches the catch in GravarPeso.
    int64_t valor = 0;
    if (!TryTextToCurrency(Text, ',', valor))
        throw EConvertError("'" + Text + "' is not a valid floating point value");
    return valor;
}

// Writes at once, unlike MostrarNoFim, which waits for MostrarPendentes.
void MostrarTexto(QLineEdit* Edit, const std::string& Text)
{
    Edit->setText(ToScreen(Text));
}

// The line settings as "mirtal.ini" writes them.
const std::pair<const char*, TBaudRate> kTaxas[] = {
    {"110", br110},       {"300", br300},       {"600", br600},       {"1200", br1200},
    {"2400", br2400},     {"4800", br4800},     {"9600", br9600},     {"14400", br14400},
    {"19200", br19200},   {"38400", br38400},   {"56000", br56000},   {"57600", br57600},
    {"115200", br115200}, {"128000", br128000}, {"256000", br256000},
};
// Texts as the file holds them, matched exactly by DoTexto.
const std::pair<const char*, TDataBits> kBitsDados[] = {{"5", dbFive}, {"6", dbSix}, {"7", dbSeven}, {"8", dbEight}};
// One and a half stop bits is written with a comma, "1,5".
const std::pair<const char*, TStopBits> kBitsParada[] = {
    {"1", sbOneStopBit}, {"1,5", sbOne5StopBits}, {"2", sbTwoStopBits}};

// The setting Text names in Tabela; a text not in it names none.
template <class T, size_t N>
std::optional<T> DoTexto(const std::pair<const char*, T> (&Tabela)[N], const std::string& Text)
{
    // A plain exact comparison: "9600 " or "9600.0" matches nothing, and the caller then leaves
    // the port's previous setting in place.
    for (const auto& [texto, valor] : Tabela)
        if (Text == texto)
            return valor;
    return std::nullopt;
}

} // namespace

// FormTrevask is set before anything else, so FormCreate and the configuration window can already
// reach this window through it.
TFormTrevask::TFormTrevask(TFormTrevaskParts Parts) : QWidget(nullptr), TComponent(nullptr)
{
    FormTrevask = this;
    SetName("FormTrevask");
    setObjectName(QStringLiteral("FormTrevask"));
    setWindowTitle(Texto("Trevask - Versão 2.0 r07"));
    // With no replacement given, the default lambda captures CreateVisM by value, so the
    // configuration window gets its server control from the same factory as VisM1.
    runConfiguration_ = Parts.RunConfiguration;
    if (!runConfiguration_)
        runConfiguration_ = [CreateVisM = Parts.CreateVisM](TMenuInfo* MenuInfo) {
            TFormMorvidConfig configuracao(nullptr, MenuInfo, CreateVisM);
            return configuracao.exec();
        };
    // The order matters: the displays refer to the components, LayOut needs the displays, and
    // centring needs the laid-out size that frameGeometry reports.
    CreateComponents(Parts);
    CreateDisplays();
    LayOut();
    CentreOnDesktop();

    RunGuarded(this, [this] { FormCreate(this); });
    // Cleared only after FormCreate returns, including a nested visualiza run from
    // ExigirConfiguracao. Until then FecharJanela and closeEvent only hide the window.
    creating_ = false;
}

TFormTrevask::~TFormTrevask()
{
    // The port goes first: stopping its event thread may still run a receive event, which
    // needs every other part of the window.
    delete ComPort1;
    DestroyComponents();
    // A later window that has replaced the global keeps its pointer.
    if (FormTrevask == this)
        FormTrevask = nullptr;
}

void TFormTrevask::CreateComponents(const TFormTrevaskParts& Parts)
{
    // Without a factory the real TVisM is used. Either way VisM1 is owned by this window.
    VisM1 = Parts.CreateVisM ? Parts.CreateVisM(this) : new TVisM(this);
    VisM1->SetName("VisM1");
    // Errors from the server control are reported by VisM1Error, which also shows every register.
    VisM1->OnError = [this](TObject* Sender) { VisM1Error(Sender); };

    MenuInfo1 = new TMenuInfo(this);
    MenuInfo1->SetName("MenuInfo1");
    // These are only defaults: AplicarEmpresa replaces the company code from the file each time
    // visualiza runs.
    MenuInfo1->SetDefCODEMP(1);
    MenuInfo1->SetDefCODIMP(300);
    MenuInfo1->SetVisM(VisM1);

    // Placed on the window and never used by it.
    TGGCFG10 = new TMGlobal(this);
    TGGCFG10->SetName("TGGCFG10");
    TGGCFG10->SetGlobal("^TGGCFG");
    TGGCFG10->GlobalChaves()->Add();
    TMGlobalChave* segunda = TGGCFG10->GlobalChaves()->Add();
    segunda->SetInicio("10");
    segunda->SetFinal("10");
    segunda->SetFixo("10");
    TGGCFG10->GlobalChaves()->Add();
    TGGCFG10->SetSeparador("^");
    TGGCFG10->SetChecarObrigatorios(false);
    TGGCFG10->SetVisM(VisM1);

    // A test can inject the comm layer. Otherwise the port uses its default layer.
    ComPort1 = Parts.CommApi ? new TComPort(this, *Parts.CommApi) : new TComPort(this);
    ComPort1->SetName("ComPort1");
    ComPort1->SetPort("COM1");
    // Until AplicarPorta runs, the port is set to 2400 baud, 8 data bits and 1 stop bit. If the
    // file's BaudRate text is not in kTaxas, for example "9601", the port keeps the last rate
    // applied, here 2400, even though EdBitsSegundo shows "9601".
    ComPort1->SetBaudRate(br2400);
    ComPort1->SetDataBits(dbEight);
    ComPort1->SetStopBits(sbOneStopBit);
    ComPort1->Parity()->SetBits(prNone);
    ComPort1->SetEvents(AllComEvents);
    TComFlowControl* fluxo = ComPort1->FlowControl();
    fluxo->SetOutCTSFlow(false);
    fluxo->SetOutDSRFlow(false);
    // No hardware or software flow control: DTR and RTS are disabled and the XON and XOFF
    // characters are unused.
    fluxo->SetControlDTR(dtrDisable);
    fluxo->SetControlRTS(rtsDisable);
    fluxo->SetXonXoffOut(false);
    fluxo->SetXonXoffIn(false);
    fluxo->SetXonChar(0);
    fluxo->SetXoffChar(0);
    // Both port events route into this window. The destructor deletes the port first so that
    // neither event can outlive the rest of the window.
    ComPort1->OnRxChar = [this](TObject* Sender, int Count) { ComPort1RxChar(Sender, Count); };
    ComPort1->OnError = [this](TObject* Sender, TComErrors Errors) { ComPort1Error(Sender, Errors); };

    // contextMenuEvent shows this menu at the pointer.
    ppmMenu = new QMenu(this);
    ppmMenu->setObjectName(QStringLiteral("ppmMenu"));
    mmiConfiguracao = ppmMenu->addAction(Texto("&Configuração"));
    mmiConfiguracao->setObjectName(QStringLiteral("mmiConfiguracao"));
    mmiFechar = ppmMenu->addAction(Texto("&Fechar o Morvid"));
    mmiFechar->setObjectName(QStringLiteral("mmiFechar"));
    // These handlers, like the button and F10 handlers, run inside RunGuarded.
    QObject::connect(mmiConfiguracao, &QAction::triggered, this,
                     [this] { RunGuarded(this, [this] { mmiConfiguracaoClick(this); }); });
    QObject::connect(mmiFechar, &QAction::triggered, this,
                     [this] { RunGuarded(this, [this] { mmiFecharClick(this); }); });

    ActionList1 = new QActionGroup(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // With no exclusion policy the group only holds the action and never unchecks anything.
    ActionList1->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    Action1 = ActionList1->addAction(QStringLiteral("BuscarPeso"));
    Action1->setObjectName(QStringLiteral("Action1"));
    // F10 is a window shortcut because the action is added to the window itself. Action1Execute
    // acts only in button mode.
    Action1->setShortcut(QKeySequence(Qt::Key_F10));
    Action1->setShortcutContext(Qt::WindowShortcut);
    addAction(Action1);
    QObject::connect(Action1, &QAction::triggered, this,
                     [this] { RunGuarded(this, [this] { Action1Execute(this); }); });
}

void TFormTrevask::CreateDisplays()
{
    GroupBox4 = new QGroupBox(Texto("Peso Líquido"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    // Because the box is disabled, its caption would normally grey out, so the palette below
    // copies the active text colour into the disabled group.
    GroupBox4->setEnabled(false);
    // Disabled only to keep the focus away: its caption stays readable.
    QPalette legivel = GroupBox4->palette();
    legivel.setColor(QPalette::Disabled, QPalette::WindowText, legivel.color(QPalette::Active, QPalette::WindowText));
    GroupBox4->setPalette(legivel);
    QFont titulo = GroupBox4->font();
    titulo.setBold(true);
    GroupBox4->setFont(titulo);

    EdValor1 = new TEdValor(this, GroupBox4);
    EdValor1->SetName("EdValor1");
    EdValor1->setObjectName(QStringLiteral("EdValor1"));
    EdValor1->SetReadOnly(true);
    EdValor1->SetCtl3D(false);
    EdValor1->setFocusPolicy(Qt::NoFocus);
    // Right-to-left reading leaves a number as it is; the edit's alignment puts it at the right.
    EdValor1->SetDecimais(2);
    EdValor1->SetDecimaisM(3);
    EdValor1->SetEdita(false);
    EdValor1->SetLimpar(true);
    EdValor1->SetTipoCampo(tcCampo);
    EdValor1->SetObrigatorio(false);
    EdValor1->SetText("0,00");
    QFont grande = EdValor1->font();
    grande.setPointSize(36);
    grande.setBold(true);
    EdValor1->setFont(grande);
    // The height leaves 12 pixels of room around the 36-point digits.
    EdValor1->setMinimumHeight(QFontMetrics(grande).height() + 12);
    QPalette navy = EdValor1->palette();
    // The same colours are set in all three groups, so the weight stays navy on the window
    // background however the parent's enabled state changes.
    for (QPalette::ColorGroup grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        navy.setColor(grupo, QPalette::Text, QColor(0, 0, 128));
        navy.setColor(grupo, QPalette::Base, palette().color(QPalette::Active, QPalette::Window));
    }
    EdValor1->setPalette(navy);

    // The button starts hidden, so ModoBotao is false and visualiza arms Gravar: every stable
    // record is stored. If the button is shown, a store happens only after a click, Enter or F10.
    BitBtn1 = new QPushButton(Texto("Peso"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // The glyph's second state is the disabled one, which the icon derives.
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BitBtn1->setDefault(true);
    BitBtn1->setVisible(false);
    QObject::connect(BitBtn1, &QPushButton::clicked, this,
                     [this] { RunGuarded(this, [this] { BitBtn1Click(this); }); });

    // Each display is read-only, disabled and out of the focus chain. Its disabled colours are
    // taken from the tooltip colours, so it does not render greyed out.
    auto display = [this](const char* Nome) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(Nome));
        edit->setReadOnly(true);
        edit->setEnabled(false);
        edit->setFocusPolicy(Qt::NoFocus);
        QPalette dica = edit->palette();
        dica.setColor(QPalette::Disabled, QPalette::Base, dica.color(QPalette::Active, QPalette::ToolTipBase));
        dica.setColor(QPalette::Disabled, QPalette::Text, dica.color(QPalette::Active, QPalette::ToolTipText));
        edit->setPalette(dica);
        return edit;
    };
    auto rotulo = [this](const char* Nome, const char* Texto_) {
        auto* label = new QLabel(Texto(Texto_), this);
        label->setObjectName(QString::fromLatin1(Nome));
        return label;
    };
    // Each display, then its caption.
    auto campo = [&](QLineEdit*& Edit, const char* NomeEdit, QLabel*& Label, const char* NomeLabel,
                     const char* Legenda) {
        Edit = display(NomeEdit);
        Label = rotulo(NomeLabel, Legenda);
    };
    campo(EdChEstabiliz, "EdChEstabiliz", lbBalanca, "lbBalanca", "Ch. Estabilizador");
    campo(EdTamReg, "EdTamReg", lbTamReg, "lbTamReg", "Tamanho do Registro");
    campo(EdRegLido, "EdRegLido", lbRegLido, "lbRegLido", "Registro Lido");
    campo(EdPesoLido, "EdPesoLido", lbPesoLido, "lbPesoLido", "Peso Lido");
    campo(EdPesoGravado, "EdPesoGravado", LbPesoGravado, "LbPesoGravado", "Peso Gravado");
    campo(EdPorta, "EdPorta", lbPorta, "lbPorta", "Porta");
    campo(EdBitsDados, "EdBitsDados", lbbitsdados, "lbbitsdados", "Bits de Dados:");
    campo(EdBitsSegundo, "EdBitsSegundo", lbbitsSegundo, "lbbitsSegundo", "Bits por Segundo");
    campo(EdBitsParada, "EdBitsParada", lbbitsparada, "lbbitsparada", "Bits de Parada:");
    campo(EdConexao, "EdConexao", Label2, "Label2", "Conexão");
    campo(EdBatIBC, "EdBatIBC", LblBat, "LblBat", "Bat de IBC");

    // AplicarEmpresa later sets its text to the company code.
    lbEmpresa = rotulo("lbEmpresa", "Empresa");
    QFont negrito = lbEmpresa->font();
    negrito.setBold(true);
    lbEmpresa->setFont(negrito);

    // Right clicks on the children, disabled ones included, open the window's menu.
    for (QWidget* filho : findChildren<QWidget*>())
        filho->setContextMenuPolicy(Qt::NoContextMenu);
}

void TFormTrevask::LayOut()
{
    auto* pesoLayout = new QHBoxLayout(GroupBox4);
    pesoLayout->addWidget(EdValor1);

    // Each row puts its caption right-aligned beside its display and makes the display the
    // caption's buddy.
    auto grupo = [this](std::initializer_list<std::pair<QLabel*, QLineEdit*>> Linhas) {
        auto* caixa = new QGroupBox(this);
        auto* formulario = new QFormLayout(caixa);
        formulario->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (const auto& [label, edit] : Linhas) {
            label->setBuddy(edit);
            formulario->addRow(label, edit);
        }
        // These boxes are created after the loop in CreateDisplays, so they need the policy set
        // here.
        caixa->setContextMenuPolicy(Qt::NoContextMenu);
        return caixa;
    };
    QGroupBox* leitura = grupo({{lbRegLido, EdRegLido},
                                {lbTamReg, EdTamReg},
                                {lbPesoLido, EdPesoLido},
                                {LbPesoGravado, EdPesoGravado},
                                {lbBalanca, EdChEstabiliz}});
    QGroupBox* ligacao = grupo({{lbPorta, EdPorta},
                                {lbbitsSegundo, EdBitsSegundo},
                                {lbbitsdados, EdBitsDados},
                                {lbbitsparada, EdBitsParada},
                                {Label2, EdConexao},
                                {LblBat, EdBatIBC}});

    auto* topo = new QHBoxLayout;
    topo->addWidget(lbEmpresa);
    topo->addStretch();
    topo->addWidget(BitBtn1);

    auto* displays = new QHBoxLayout;
    // The reading box gets three parts of the width and the line box two.
    displays->addWidget(leitura, 3);
    displays->addWidget(ligacao, 2);

    auto* janela = new QVBoxLayout(this);
    janela->addLayout(topo);
    janela->addWidget(GroupBox4);
    janela->addLayout(displays);
    // Only the height follows the size hint; the width is fixed at 720.
    resize(720, sizeHint().height());
}

void TFormTrevask::CentreOnDesktop()
{
    // Without a primary screen the window stays where Qt puts it.
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect area = frameGeometry();
        area.moveCenter(tela->availableGeometry().center());
        move(area.topLeft());
    }
}

void TFormTrevask::FormCreate(TObject*)
{
    // The namespace has to be set first so that the server check in visualiza runs against it.
    ConfNamespace(VisM1);
    visualiza();
}

void TFormTrevask::ConfNamespace(TVisM* VisM)
{
    ::ConfNamespace(VisM);
}

void TFormTrevask::visualiza()
{
    // The flags and any partly assembled record are reset, so bytes from before the new settings
    // never join a record read under them.
    Gravar = false;
    SemPeso = false;
    Registro.clear();
    // The port is closed so that the name, rate and bits set by AplicarPorta take effect at the
    // OpenPort below.
    if (ComPort1->Connected())
        ComPort1->ClosePort();
    // Automatic mode: with the button hidden, storing is armed from the start.
    if (!ModoBotao())
        Gravar = true;

    // If the server check or the decimals check fails, visualiza returns before the port is
    // opened.
    if (!ChecarServidor())
        return;
    AplicarEmpresa();
    if (!LerDecimais())
        return;
    AplicarPorta();
    // The batch file runs to completion before the port opens.
    ExecutarBat();
    ComPort1->OpenPort();
    // This runs after the port is open, so on Ok the nested visualiza closes the port and opens it
    // again.
    ExigirConfiguracao();
}

bool TFormTrevask::ChecarServidor()
{
    VisM1->SetP1(std::string());
    VisM1->SetCode(kChecarServidor);
    VisM1->SetExecFlag(1);
    // An empty P1 after the check means no server answered.
    if (!VisM1->P1().AsString().empty())
        return true;
    MessageDlg(Texto("Impossível Conectar com o Caché! Verifique os processos disponíveis! ") + kQuebra +
                   Texto("Namespace: ") + ToScreen(VisM1->NameSpace()),
               TMsgDlgType::mtError, mbOK);
    // Terminar only posts the quit. Returning false keeps visualiza from touching the port.
    Terminar();
    return false;
}

void TFormTrevask::AplicarEmpresa()
{
    const TIniFile ini(kArquivoIni);
    // The default "1" applies when the key is absent. The same code goes into P0 as text.
    MenuInfo1->SetCodEmp(DecimalStrToInt(ini.ReadString("Empresa", "Empresa", "1")));
    lbEmpresa->setText(QStringLiteral("Empresa: ") + QString::number(MenuInfo1->GetCodEmp()));
    VisM1->SetP0(std::to_string(MenuInfo1->GetCodEmp()));
}

bool TFormTrevask::LerDecimais()
{
    const TIniFile ini(kArquivoIni);
    // -1 marks a missing key, and 0 is accepted. Keys are checked in this order, so only the first
    // missing one is reported, by the lower-case name shown in the message.
    for (const auto& [chave, nome] : {std::pair{"QtdeDecBalanca", "qtdeDecBalanca"}, {"QtdeDecGrava", "qtdeDecGrava"}})
        if (ini.ReadInteger(kBalanca, chave, -1) < 0) {
            MessageDlg(MensagemDecimais(nome), TMsgDlgType::mtWarning, mbOK);
            // During creation this only hides the window. Otherwise the close reaches closeEvent,
            // which ends the program.
            FecharJanela();
            return false;
        }
    // Both are bytes: the value modulo 256.
    EdValor1->SetDecimais(static_cast<uint8_t>(ini.ReadInteger(kBalanca, "QtdeDecBalanca", 0)));
    EdValor1->SetDecimaisM(static_cast<uint8_t>(ini.ReadInteger(kBalanca, "QtdeDecGrava", 0)));
    return true;
}

void TFormTrevask::AplicarPorta()
{
    const TIniFile ini(kArquivoIni);
    // The display shows the name the port holds after it is set.
    ComPort1->SetPort(ini.ReadString(kBalanca, "Porta", "COM1"));
    MostrarTexto(EdPorta, ComPort1->Port());

    // If ChEstabiliz is left empty, Estavel treats every record as stable.
    ChEstabiliz = ini.ReadString(kBalanca, "ChEstabiliz", "");
    MostrarTexto(EdChEstabiliz, ChEstabiliz);
    // Only "ASCII" and "HEXADECIMAL" are read. Any other text makes Leitura return Nenhuma, and no
    // bytes are read.
    TpChEstabiliz = ini.ReadString(kBalanca, "TpChEstabiliz", "ASCII");

    const std::string taxa = ini.ReadString(kBalanca, "BaudRate", "9600");
    if (const std::optional<TBaudRate> valor = DoTexto(kTaxas, taxa))
        ComPort1->SetBaudRate(*valor);
    // The display shows the file's text even when the table does not know it.
    MostrarTexto(EdBitsSegundo, taxa);

    const std::string dados = ini.ReadString(kBalanca, "ByteSize", "8");
    if (const std::optional<TDataBits> valor = DoTexto(kBitsDados, dados))
        ComPort1->SetDataBits(*valor);
    MostrarTexto(EdBitsDados, dados);

    const std::string parada = ini.ReadString(kBalanca, "StopBits", "1");
    if (const std::optional<TStopBits> valor = DoTexto(kBitsParada, parada))
        ComPort1->SetStopBits(*valor);
    MostrarTexto(EdBitsParada, parada);

    // These four settings, together with Terminal, are required. An empty text or a zero number
    // makes ExigirConfiguracao open the configuration window.
    SepDecimal = ini.ReadString(kBalanca, "SepDecimal", "");
    NrRegistro = ini.ReadInteger(kBalanca, "NrRegistro", 0);
    PosPesoBruto = ini.ReadInteger(kBalanca, "PosPesoBruto", 0);
    NrCrPesBruto = ini.ReadInteger(kBalanca, "NrCrPesBruto", 0);
    Terminal = ini.ReadString("Terminal", "Terminal", "");
    // This value is only displayed here; ConfNamespace applies it.
    MostrarTexto(EdConexao, ini.ReadString("Namespace", "NameSpace", "SISTEMAS"));
}

void TFormTrevask::ExecutarBat()
{
    const TIniFile ini(kArquivoIni);
    // With the key empty or missing the path is just ".\\", which the next test skips.
    const std::string caminho = ".\\" + ini.ReadString("BatIBC", "BatIBC", "");
    MostrarTexto(EdBatIBC, caminho);
    if (caminho == ".\\")
        return;
    // The call waits for the process to finish. A failure is reported, and the port is opened
    // anyway.
    if (!CreateProcessAndWait(caminho))
        ShowMessage(Texto("Impossível Executar ") + ToScreen(caminho) + Texto("! Verifique se o caminho esta correto!"));
}

void TFormTrevask::ExigirConfiguracao()
{
    // All five settings must be present. One empty text or one zero number is enough to require
    // configuration.
    if (!Terminal.empty() && !SepDecimal.empty() && NrRegistro != 0 && PosPesoBruto != 0 && NrCrPesBruto != 0)
        return;
    // The port stays open while the window is shown: records go on being handled.
    if (runConfiguration_(MenuInfo1) == mrOk) {
        visualiza();
        return;
    }
    FecharJanela();
    // After Cancel the window closes and the event loop is asked to end.
    Terminar();
}

void TFormTrevask::mmiConfiguracaoClick(TObject*)
{
    // The result is ignored: the file is applied again after Ok and after Cancel alike.
    runConfiguration_(MenuInfo1);
    // Ended meanwhile (a termination signal while the window was open): applying the file
    // again would reopen the port and run the batch file on the way out.
    if (terminateRequested_)
        return;
    visualiza();
}

void TFormTrevask::mmiFecharClick(TObject*)
{
    FecharJanela();
}

void TFormTrevask::VisM1Error(TObject*)
{
    // Flushing the queued texts first means the fields show the current record behind the message
    // box.
    MostrarPendentes();
    const QString linha = QStringLiteral("\r");
    QString texto = ToScreen(VisM1->ErrorName()) + linha + QStringLiteral("Code = ") + ToScreen(VisM1->Code());
    // Each register from P0 up to RegisterCount - 1 goes on its own line, separated by "\r".
    for (int i = 0; i < TVisM::RegisterCount; ++i)
        texto += linha + QStringLiteral("P%1 = ").arg(i) + ToScreen(VisM1->P(i).AsString());
    MessageDlg(texto, TMsgDlgType::mtError, mbOK);
}

// --- The scale's records ---------------------------------------------------------------

std::string TFormTrevask::DecToHex(int N)
{
    // Example: 10 gives "A", padded to "0A"; 255 gives "FF"; 256 gives "100", padded to "0100".
    // The only caller passes a byte, so the result is always two digits.
    static const char kDigitos[] = "0123456789ABCDEF";
    std::string texto;
    while (N >= 16) {
        texto.insert(texto.begin(), kDigitos[N % 16]);
        N /= 16;
    }
    texto.insert(texto.begin(), kDigitos[N]);
    if (texto.size() % 2 != 0)
        texto.insert(texto.begin(), '0');
    return texto;
}

bool TFormTrevask::ModoBotao() const
{
    return !BitBtn1->isHidden();
}

TFormTrevask::TLeitura TFormTrevask::Leitura() const
{
    // The comparison is exact and case-sensitive: "ascii" gives Nenhuma.
    if (TpChEstabiliz == "ASCII")
        return TLeitura::Ascii;
    if (TpChEstabiliz == "HEXADECIMAL")
        return TLeitura::Hexadecimal;
    return TLeitura::Nenhuma;
}

std::string TFormTrevask::LerBytes(TLeitura Modo, int Count)
{
    std::string bytes;
    if (Modo == TLeitura::Ascii) {
        ComPort1->ReadText(bytes, Count);
        return bytes;
    }
    if (Modo != TLeitura::Hexadecimal)
        return bytes;
    // The raw buffer holds HexBufferSize bytes: a larger count is read in several reads,
    // which all belong to this event, until the driver has no more.
    char buffer[HexBufferSize];
    // Example with Count 2500: the loop reads 1024, 1024 and 452 bytes. A short read ends the loop
    // early, and a negative count is appended as zero bytes.
    for (int falta = Count; falta > 0;) {
        const int pedido = std::min(falta, HexBufferSize);
        const int lidos = ComPort1->ReadBytes(buffer, pedido);
        bytes.append(buffer, static_cast<size_t>(std::max(lidos, 0)));
        if (lidos < pedido)
            break;
        falta -= lidos;
    }
    return bytes;
}

void TFormTrevask::ComPort1RxChar(TObject*, int Count)
{
    // The guard writes the queued texts on every exit, including the early return below and any
    // exception.
    struct TMostrarNoFim {
        TFormTrevask& Form;
        ~TMostrarNoFim() { Form.MostrarPendentes(); }
    } mostrarNoFim{*this};
    const TLeitura modo = Leitura();
    const std::string bytes = LerBytes(modo, Count);
    // Bytes arrive a few at a time: only an event that completed a record tells whether
    // the scale sends a weight.
    bool completou = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (Registro.empty())
            CarInicial = modo == TLeitura::Hexadecimal ? DecToHex(static_cast<unsigned char>(b)) : std::string(1, b);
        Registro += b;
        // Example with NrRegistro 10: a record handled with ProximoByte keeps its 10 bytes, so the
        // 11th byte makes 11 and clears the record, and the 12th byte starts the next record. With
        // NrRegistro 0 every byte is cleared at once, and the empty record counts as complete.
        if (static_cast<int64_t>(Registro.size()) > NrRegistro)
            Registro.clear();
        if (static_cast<int64_t>(Registro.size()) != NrRegistro)
            continue;
        completou = true;
        const TSeguir seguir = TratarRegistro(modo);
        if (seguir == TSeguir::FimDoEvento) {
            // The byte after the rejected record came in this event and is dropped with
            // the rest: the next event starts a new record. Kept, the record would
            // discard that event's first byte and leave the reader one byte late.
            if (i + 1 < bytes.size())
                Registro.clear();
            return;
        }
        // FimDosBytes drops the rest of this event's bytes but still shows the texts and runs
        // VigiarPeso.
        if (seguir == TSeguir::FimDosBytes)
            break;
    }
    // The texts must be written before VigiarPeso, which reads EdPesoLido's text.
    MostrarPendentes();
    if (completou)
        VigiarPeso();
}

bool TFormTrevask::Estavel() const
{
    if (ChEstabiliz.empty())
        return true;
    // When CarInicial is empty the added suffix makes a text that can never equal ChEstabiliz.
    // Otherwise the first character's decimal code is also accepted: 'S' matches either "S" or
    // "83".
    const std::string codigo = CarInicial.empty()
                                   ? ChEstabiliz + "diferente"
                                   : std::to_string(static_cast<unsigned char>(CarInicial.front()));
    return CarInicial == ChEstabiliz || codigo == ChEstabiliz;
}

std::string TFormTrevask::CortarPeso() const
{
    if (NrCrPesBruto < 1)
        return {};
    // PosPesoBruto counts from 1, and values below 1 count as 1. Example: record "ST,GS+0012.34kg"
    // with PosPesoBruto 6 and NrCrPesBruto 8 gives "+0012.34". A field running past the end is cut
    // short by substr.
    const size_t inicio = static_cast<size_t>(std::max(PosPesoBruto, 1) - 1);
    if (inicio >= Registro.size())
        return {};
    return Trim(Registro.substr(inicio, static_cast<size_t>(NrCrPesBruto)));
}

TFormTrevask::TSeguir TFormTrevask::TratarRegistro(TLeitura Modo)
{
    MostrarNoFim(EdRegLido, ToScreen(Registro));
    MostrarNoFim(EdTamReg, QString::number(Registro.size()));

    if (!Estavel()) {
        // The node goes with the unstable weight.
        NomearNo();
        // A kill runs on the node so the last stored weight does not remain while the scale is
        // unstable.
        VisM1->SetCode(kMatarPeso);
        VisM1->SetExecFlag(1);
        return TSeguir::FimDoEvento;
    }

    std::string peso = CortarPeso();
    MostrarNoFim(EdPesoLido, ToScreen(peso));
    // Reached with an empty record only when NrRegistro is 0, as traced in ComPort1RxChar.
    if (Registro.empty())
        return TSeguir::ProximoByte;

    TSeguir seguir = TSeguir::ProximoByte;
    // An empty SepDecimal finds nothing, so every record is discarded.
    const size_t p = SepDecimal.empty() ? std::string::npos : peso.find(SepDecimal);
    if (p == std::string::npos) {
        DescartarRegistro();
        if (Modo == TLeitura::Ascii)
            seguir = TSeguir::FimDosBytes;
    } else {
        // The scale's decimals beyond the display's are cut off.
        peso = peso.substr(0, p) + "," + peso.substr(std::min(p + 1, peso.size()), EdValor1->Decimais());
    }

    // The weight is still stored when no separator was found; only a failed store ends the event's
    // bytes.
    if (Gravar && !GravarPeso(peso))
        return TSeguir::FimDosBytes;
    return seguir;
}

bool TFormTrevask::GravarPeso(const std::string& Peso)
{
    // A failed run (the user has seen the server's error) fails the store like any other.
    try {
        NomearNo();
        VisM1->SetCode(kMatarPeso);
        // The kill runs before the conversion, so a weight text that cannot be read leaves the
        // node killed.
        ExecutarCode(VisM1);
        EdValor1->SetValor(PesoToCurr(Peso));
        NomearNo();
        VisM1->SetP2(EdValor1->ValorM());
        VisM1->SetCode(kGravarPeso);
        ExecutarCode(VisM1);
        // Shown at once rather than queued.
        MostrarTexto(EdPesoGravado, VisM1->P2().AsString());
        FimDaGravacao();
        return true;
    } catch (...) {
    }
    MostrarPendentes();
    MessageDlg(Texto("Registro com Problema , aperte Saída Novamente !"), TMsgDlgType::mtError, mbOK);
    FimDaGravacao();
    DescartarRegistro();
    return false;
}

void TFormTrevask::NomearNo()
{
    // Set before every kill too: after the start P1 holds the server check's $h.
    VisM1->SetP0(MenuInfo1->GetCodEmp());
    // The P0 set here is the company code as a number, while AplicarEmpresa passes it as text.
    VisM1->SetP1(Terminal);
}

void TFormTrevask::FimDaGravacao()
{
    // In automatic mode Gravar stays set, so the next stable record is stored as well.
    BitBtn1->setEnabled(true);
    if (ModoBotao())
        Gravar = false;
}

void TFormTrevask::DescartarRegistro()
{
    ComPort1->PurgeBuffers(true, true);
    EdValor1->SetValor(0);
    Registro.clear();
}

void TFormTrevask::MostrarNoFim(QLineEdit* Edit, const QString& Texto)
{
    // Each display keeps one entry: a later text replaces an earlier one in the same place. When
    // two records complete in one event, only the second is shown.
    for (auto& [edit, texto] : textosPendentes_)
        if (edit == Edit) {
            texto = Texto;
            return;
        }
    textosPendentes_.emplace_back(Edit, Texto);
}

void TFormTrevask::MostrarPendentes()
{
    for (const auto& [edit, texto] : textosPendentes_)
        edit->setText(texto);
    textosPendentes_.clear();
}

void TFormTrevask::VigiarPeso()
{
    // A record with a weight leaves SemPeso unchanged. Two weightless events, not necessarily in a
    // row, purge the line and disarm Gravar; in automatic mode only another visualiza arms it
    // again.
    if (!EdPesoLido->text().isEmpty())
        return;
    if (!SemPeso) {
        SemPeso = true;
        return;
    }
    SemPeso = false;
    ComPort1->PurgeBuffers(true, true);
    Gravar = false;
}

void TFormTrevask::BitBtn1Click(TObject*)
{
    // The button stays disabled until FimDaGravacao re-enables it after the store.
    BitBtn1->setEnabled(false);
    Gravar = true;
}

void TFormTrevask::Action1Execute(TObject*)
{
    // With the button hidden, F10 does nothing.
    if (ModoBotao())
        BitBtn1Click(this);
}

void TFormTrevask::ComPort1Error(TObject*, TComErrors)
{
    ShowMessage(Texto("Erro na leitura da porta Com"));
    // Every kind of error gets the same message and purge.
    ComPort1->PurgeBuffers(true, true);
}

// --- Closing, terminating and the window's events --------------------------------------

void TFormTrevask::FecharJanela()
{
    if (creating_) {
        hide();
        return;
    }
    close();
}

void TFormTrevask::Terminar()
{
    terminateRequested_ = true;
    // The quit is queued, so it happens only after the current handler and any modal window return
    // to the event loop. Meanwhile terminateRequested_ tells mmiConfiguracaoClick to stop.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

void TFormTrevask::closeEvent(QCloseEvent* Event)
{
    if (creating_) {
        // A close during creation is refused and the window is hidden, so the program keeps
        // running until FormCreate returns.
        Event->ignore();
        hide();
        return;
    }
    Event->accept();
    // Closing the window after creation ends the whole program.
    Terminar();
}

void TFormTrevask::contextMenuEvent(QContextMenuEvent* Event)
{
    ppmMenu->popup(Event->globalPos());
}

void TFormTrevask::keyPressEvent(QKeyEvent* Event)
{
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Enter clicks the button only in button mode and while no store is pending. Otherwise the key
    // gets the default handling.
    if (enter && ModoBotao() && BitBtn1->isEnabled()) {
        BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}
