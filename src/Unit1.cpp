#include "Unit1.h"

#include "DriverMessage.h"
#include "FieldRules.h"
#include "PortMessage.h"
#include "io.h"
#include "kit/Application.h"
#include "uGeneral.h"

#include <QEvent>
#include <algorithm>

uint16_t PortAddress = 0;
uint8_t DataValue = 0;
uint8_t CmdValue = 0;
bool Running = false;
bool Polling = false;

TfrmMain *frmMain = nullptr;

namespace {

// The two cell captions, shared: setting a cell costs no allocation, and an
// unchanged cell costs one comparison. Literals: copying one touches no
// reference count.
const QString BitCaptions[] = {QStringLiteral("0"), QStringLiteral("1")};

const QString &BitCaption(bool set)
{
    return BitCaptions[set];
}

// The cells of a row whose bits are set in `which` show those bits of `value`,
// bit 7 at the left, each cell "0" or "1".
void ShowBits(const TfrmMain::CellRow &row, uint8_t value, uint8_t which = 0xFF)
{
    for (int i = 0; i < 8; ++i)
        if (which >> (7 - i) & 1)
            row[i]->setText(BitCaption(value >> (7 - i) & 1));
}

// The byte that a row of cells shows: each caption read as a decimal number.
uint8_t ReadBits(const TfrmMain::CellRow &row)
{
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += row[i]->Caption().toInt() << (7 - i);
    return uint8_t(sum);
}

// Two hexadecimal digits, made once per byte value and shared after that. The
// texts are kept as raw data, so that handing one to a field and replacing it
// there touches no reference count (an atomic operation, dear on some
// processors) on every change of the Status register.
const QString &TwoDigits(uint8_t value)
{
    static char16_t digits[256][3];
    static const auto texts = [] {
        std::array<QString, 256> table;
        for (int v = 0; v < 256; ++v) {
            const QString made = PadStr(IntToHexStr(v), 2, u'0', false);
            std::copy_n(made.utf16(), 2, digits[v]);
            table[v] = QString::fromRawData(reinterpret_cast<const QChar *>(digits[v]), 2);
        }
        return table;
    }();
    return texts[value];
}

// A text in the window's two languages.
struct Caption
{
    const char16_t *hu;
    const char16_t *en;
};

QString Pick(bool english, Caption c)
{
    return QString::fromUtf16(english ? c.en : c.hu);
}

const QString StartCaption = QStringLiteral("Start");
const QString StopCaption = QStringLiteral("Stop");

} // namespace

TfrmMain::TfrmMain(QWidget *parent)
    : TForm(parent)
{
    BuildControls([this] { setupUi(this); });
    m_dataCells = {lblD7, lblD6, lblD5, lblD4, lblD3, lblD2, lblD1, lblD0};
    m_statCells = {lblS7, lblS6, lblS5, lblS4, lblS3, lblS2, lblS1, lblS0};
    m_cmdCells = {lblC7, lblC6, lblC5, lblC4, lblC3, lblC2, lblC1, lblC0};
    for (const CellRow *row : {&m_dataCells, &m_statCells, &m_cmdCells})
        for (TLabel *cell : *row)
            cell->SetCaptionIsValue(true);
    // The polling loop may give the Status field a new text on every pass.
    edStatReg->SetFramePaced(true);
    BindEvents();
    for (QWidget *field : std::initializer_list<QWidget *>{rbOther, edPortAddress})
        field->installEventFilter(this); // their tooltip: see eventFilter
}

void TfrmMain::BindEvents()
{
    connect(btnStart, &QPushButton::clicked, this, [this] { Dispatch([&] { btnStartClick(btnStart); }); });
    connect(btnDataSend, &QPushButton::clicked, this, [this] { Dispatch([&] { btnDataSendClick(btnDataSend); }); });
    connect(btnCmdSend, &QPushButton::clicked, this, [this] { Dispatch([&] { btnCmdSendClick(btnCmdSend); }); });
    for (TLabel *cell : m_dataCells)
        connect(cell, &TLabel::Click, this, [this, cell] { Dispatch([&] { lblD0Click(cell); }); });
    for (TLabel *cell : m_cmdCells)
        connect(cell, &TLabel::Click, this, [this, cell] { Dispatch([&] { lblC0Click(cell); }); });
    connect(edDataReg, &TEdit::Change, this, [this] { Dispatch([&] { edDataRegChange(edDataReg); }); });
    connect(edCmdReg, &TEdit::Change, this, [this] { Dispatch([&] { edCmdRegChange(edCmdReg); }); });
    connect(edPortAddress, &TEdit::Change, this, [this] { Dispatch([&] { edPortAddressChange(edPortAddress); }); });
    for (TEdit *field : {edPortAddress, edDataReg, edCmdReg})
        connect(field, &TEdit::KeyPress, this,
                [this, field](QChar &key) { Dispatch([&] { edDataRegKeyPress(field, key); }); });
    for (TRadioButton *rb : {rbLpt1, rbLpt2, rbLpt3, rbOther})
        connect(rb, &TRadioButton::Click, this, [this, rb] { Dispatch([&] { rbLpt1Click(rb); }); });
    for (TRadioButton *rb : {rbHU, rbEN})
        connect(rb, &TRadioButton::Click, this, [this, rb] { Dispatch([&] { rbHUClick(rb); }); });
    connect(imHU, &TImage::Click, this, [this] { Dispatch([&] { imHUClick(imHU); }); });
    connect(imEN, &TImage::Click, this, [this] { Dispatch([&] { imENClick(imEN); }); });
}

// ---- Register display and write-back ----

namespace {

// The register `offset` past the base. A base near the top of the I/O space
// has no Status or Command register past FFFFh: a 16-bit address would wrap
// to 0000h and reach whatever sits there (the DMA controller), so such a
// register reads FFh, as an empty bus does, and is never written.
uint8_t RegisterIn(unsigned offset)
{
    const uint32_t port = uint32_t(PortAddress) + offset;
    return port > 0xFFFF ? 0xFF : PortIn(uint16_t(port));
}

void RegisterOut(unsigned offset, uint8_t value)
{
    const uint32_t port = uint32_t(PortAddress) + offset;
    if (port <= 0xFFFF)
        PortOut(uint16_t(port), value);
}

} // namespace

void TfrmMain::InitData()
{
    DataValue = RegisterIn(0);
    edDataReg->SetText(TwoDigits(DataValue));
    ActualizeDb();
}

void TfrmMain::InitCmd()
{
    CmdValue = RegisterIn(2);
    edCmdReg->SetText(IntToHexStr(CmdValue)); // unpadded on purpose: Command shows "C", not "0C"
    ActualizeCb();
}

void TfrmMain::ShowStat()
{
    const uint8_t status = RegisterIn(1);
    // Nothing but this sets the Status field and cells: a value they show
    // already costs one comparison, and of a new one only the cells whose bit
    // changed are set.
    if (status == m_shownStatus)
        return;
    const uint8_t changed = m_shownStatus < 0 ? 0xFF : uint8_t(status ^ m_shownStatus);
    m_shownStatus = status;
    edStatReg->SetText(TwoDigits(status));
    ShowBits(m_statCells, status, changed);
}

void TfrmMain::SendData()
{
    RegisterOut(0, DataValue);
    InitData();
    InitCmd();
}

void TfrmMain::SendCmd()
{
    RegisterOut(2, CmdValue);
    InitData();
    InitCmd();
}

void TfrmMain::ActualizeDh()
{
    DataValue = ReadBits(m_dataCells);
    edDataReg->SetText(TwoDigits(DataValue));
}

void TfrmMain::ActualizeCh()
{
    CmdValue = ReadBits(m_cmdCells);
    edCmdReg->SetText(IntToHexStr(CmdValue)); // unpadded on purpose, as in InitCmd
}

void TfrmMain::ActualizeDb()
{
    DataValue = uint8_t(HexStrToInt(edDataReg->Text()));
    ShowBits(m_dataCells, DataValue);
}

void TfrmMain::ActualizeCb()
{
    CmdValue = uint8_t(HexStrToInt(edCmdReg->Text()));
    ShowBits(m_cmdCells, CmdValue);
}

// ---- Start-up and shutdown ----

void TfrmMain::FormCreate()
{
    if (!IsDriverInstalled()) {
        // What keeps this user from the ports, as the library tells it.
        Application->MessageBox(DriverMissingMessage());
        // Without port access there is nothing to do: end, and say so in the
        // exit status.
        Application->Terminate(1);
    }
    Running = false;
    PortAddress = 0x378;
}

void TfrmMain::FormShow()
{
    SetStatus(Running);
    SetLang(false);
}

void TfrmMain::FormClose(TCloseAction &)
{
    Polling = false;
}

// ---- Monitoring ----

void TfrmMain::btnStartClick(QObject *)
{
    if (btnStart->text() == StartCaption) {
        Running = true;
        SetStatus(Running);
        btnStart->setText(StopCaption);
        try {
            InitData();
            InitCmd();
            Polling = true;
            // After Polling is set: a Stop or a close that the box's own loop
            // takes ends the run before its first pass.
            TellPortProblem();
            while (Polling) {
                ShowStat();
                Application->ProcessMessages();
            }
        } catch (...) {
            // A port that fails ends this run of the loop; a window that still
            // said Stop would show stale registers as live ones. The error box
            // follows, over a window that has stopped.
            StopMonitoring();
            throw;
        }
    } else {
        StopMonitoring();
    }
}

// The first reads have reached the port library: if what it found at the
// address is no port that this user reaches, the user learns it here, once
// per address in a run, rather than taking FFh for a port whose lines are all
// high. Monitoring goes on after the box, as it would without it.
void TfrmMain::TellPortProblem()
{
    if (m_toldAddresses.count(PortAddress))
        return;
    const QString text = PortProblemMessage(PortAddress);
    if (text.isEmpty())
        return;
    m_toldAddresses.insert(PortAddress);
    Application->MessageBox(text);
}

void TfrmMain::StopMonitoring()
{
    Polling = false;
    btnStart->setText(StartCaption);
    Running = false;
    SetStatus(Running);
}

void TfrmMain::SetStatus(bool on)
{
    rbLpt1->setEnabled(!on);
    rbLpt2->setEnabled(!on);
    rbLpt3->setEnabled(!on);
    edPortAddressChange(nullptr);
    edPortAddress->setEnabled(!on);
    lblOtherH->setEnabled(!on);
    lblDataReg->setEnabled(on);
    lblCmdReg->setEnabled(on);
    lblStatReg->setEnabled(on);
    edDataReg->setEnabled(on);
    edCmdReg->setEnabled(on);
    edStatReg->setEnabled(on);
    lblDataH->setEnabled(on);
    lblCmdH->setEnabled(on);
    lblStatH->setEnabled(on);
    edDataRegChange(nullptr);
    edCmdRegChange(nullptr);
    lblDataSign->setEnabled(on);
    lblCmdSign->setEnabled(on);
    lblStatSign->setEnabled(on);
    for (const CellRow *row : {&m_dataCells, &m_cmdCells, &m_statCells})
        for (TLabel *cell : *row)
            cell->setEnabled(on);
}

// ---- Register editing ----

void TfrmMain::lblD0Click(QObject *Sender)
{
    auto *cell = static_cast<TLabel *>(Sender);
    cell->setText(BitCaption(cell->Caption() == u"0"));
    ActualizeDh();
    SendData();
}

void TfrmMain::lblC0Click(QObject *Sender)
{
    auto *cell = static_cast<TLabel *>(Sender);
    cell->setText(BitCaption(cell->Caption() == u"0"));
    ActualizeCh();
    SendCmd();
}

void TfrmMain::btnDataSendClick(QObject *)
{
    ActualizeDb();
    SendData();
}

void TfrmMain::btnCmdSendClick(QObject *)
{
    ActualizeCb();
    SendCmd();
}

void TfrmMain::edDataRegChange(QObject *)
{
    btnDataSend->setEnabled(RegisterFieldValid(edDataReg->Text()) && Running);
}

void TfrmMain::edCmdRegChange(QObject *)
{
    btnCmdSend->setEnabled(RegisterFieldValid(edCmdReg->Text()) && Running);
}

void TfrmMain::edDataRegKeyPress(QObject *, QChar &Key)
{
    if (Key >= u'a' && Key <= u'z')
        Key = QChar(Key.unicode() - 0x20);
}

// ---- Port selection ----

void TfrmMain::rbLpt1Click(QObject *Sender)
{
    const QString name = Sender->objectName();
    if (name == u"rbLpt1")
        PortAddress = 0x378;
    if (name == u"rbLpt2")
        PortAddress = 0x278;
    if (name == u"rbLpt3")
        PortAddress = 0x3BC;
    if (name == u"rbOther")
        PortAddress = uint16_t(HexStrToInt(edPortAddress->Text()));
    edPortAddressChange(nullptr);
}

// While "Other" is the chosen port, the address in the field is the port that
// Start reaches: a valid edit takes effect at once, and an invalid field
// disables Start, so no port is ever reached that the window does not show.
void TfrmMain::edPortAddressChange(QObject *)
{
    const bool valid = AddressFieldValid(edPortAddress->Text());
    rbOther->setEnabled(valid && !Running);
    if (rbOther->isChecked() && valid && !Running)
        PortAddress = uint16_t(HexStrToInt(edPortAddress->Text()));
    btnStart->setEnabled(Running || valid || !rbOther->isChecked());
}

// Where this computer's ports are, on the choice and the field that take an
// address. The list is made when the tooltip is asked for, in the language
// of that moment: ports come and go while the program runs (a USB cable, a
// module loaded).
bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && (watched == rbOther || watched == edPortAddress))
        static_cast<QWidget *>(watched)->setToolTip(PortListTip(!rbHU->isChecked()));
    return TForm::eventFilter(watched, event);
}

// ---- Language ----

void TfrmMain::SetLang(bool english)
{
    auto pick = [english](Caption c) { return Pick(english, c); };
    gbParPort->setTitle(pick({u"Párhuzamos port", u"Parallel port"}));
    rbOther->setText(pick({u"Egyéb:", u"Other:"}));
    gbRegs->setTitle(pick({u"Regiszterek", u"Registers"}));
    lblDataReg->setText(pick({u"Adatregiszter:", u"Data register:"}));
    lblCmdReg->setText(pick({u"Parancsregiszter:", u"Command register:"}));
    lblStatReg->setText(pick({u"Státuszregiszter:", u"Status register:"}));
    btnDataSend->setText(pick({u"Küld", u"Send"}));
    btnCmdSend->setText(pick({u"Küld", u"Send"}));
    gbControl->setTitle(pick({u"Vezérlés", u"Control"}));
    gbPortStat->setTitle(pick({u"Port állapot", u"Port status"}));
    lblDataSign->setText(pick({u"Adatregiszter >", u"Data register >"}));
    lblStatSign->setText(pick({u"Státuszregiszter ^", u"Status register ^"}));
    lblCmdSign->setText(pick({u"Parancsregiszter >", u"Command register >"}));
    SetAccessibleNames(english);
}

// What a screen reader says of the controls whose captions alone do not tell
// (Qt would name a field after its group box, and both Send buttons "Send"),
// in the captions' language. The bit cells say their value after the name.
void TfrmMain::SetAccessibleNames(bool english)
{
    auto pick = [english](Caption c) { return Pick(english, c); };
    struct Register
    {
        TEdit *field;
        QPushButton *send;
        const CellRow &cells;
        TLabel *sign;
        Caption name;
    };
    const Register registers[] = {
        {edDataReg, btnDataSend, m_dataCells, lblDataSign, {u"Adatregiszter", u"Data register"}},
        {edCmdReg, btnCmdSend, m_cmdCells, lblCmdSign, {u"Parancsregiszter", u"Command register"}},
        {edStatReg, nullptr, m_statCells, lblStatSign, {u"Státuszregiszter", u"Status register"}},
    };
    const QString hexadecimal = pick({u"hexadecimális érték", u"value in hexadecimal"});
    for (const Register &r : registers) {
        const QString name = pick(r.name);
        r.field->setAccessibleName(name);
        r.field->setAccessibleDescription(hexadecimal);
        r.sign->setAccessibleName(pick({u"%1 bitjei", u"%1 bits"}).arg(name));
        r.sign->setAccessibleDescription(
            pick({u"Felirat a csatlakozó képén", u"Caption on the picture of the connector"}));
        if (r.send) {
            r.send->setAccessibleName(QStringLiteral("%1 (%2)").arg(r.send->text(), name));
            r.send->setAccessibleDescription(
                pick({u"A mező értékét a regiszterbe írja", u"Writes the field's value to the register"}));
        }
        for (int i = 0; i < 8; ++i) {
            TLabel *cell = r.cells[i];
            cell->setAccessibleName(pick({u"%1 %2. bit", u"%1 bit %2"}).arg(name).arg(7 - i));
            cell->setAccessibleDescription(r.send ? pick({u"Kattintásra átvált, és a regiszterbe íródik",
                                                          u"A click flips the bit and writes the register"})
                                                  : QString());
        }
    }
    edPortAddress->setAccessibleName(pick({u"Egyéb", u"Other"}));
    edPortAddress->setAccessibleDescription(
        pick({u"A port báziscíme, hexadecimálisan", u"The port's base address in hexadecimal"}));
    for (TLabel *h : {lblOtherH, lblDataH, lblCmdH, lblStatH})
        h->setAccessibleDescription(pick({u"hexadecimális", u"hexadecimal"}));
    btnStart->setAccessibleDescription(pick({u"A figyelés indítása és leállítása", u"Starts and stops monitoring"}));
    imHU->setAccessibleName(pick({u"Magyar", u"Hungarian"}));
    imHU->setAccessibleDescription(pick({u"Zászló: magyar feliratok", u"Flag: Hungarian captions"}));
    imEN->setAccessibleName(pick({u"Angol", u"English"}));
    imEN->setAccessibleDescription(pick({u"Zászló: angol feliratok", u"Flag: English captions"}));
    rbHU->setAccessibleDescription(pick({u"Magyar feliratok", u"Hungarian captions"}));
    rbEN->setAccessibleDescription(pick({u"Angol feliratok", u"English captions"}));
    imPortStat->setAccessibleName(pick({u"A port csatlakozója", u"The port's connector"}));
    imPortStat->setAccessibleDescription(
        pick({u"A 25 pólusú csatlakozó és bekötése, rajta a regiszterek bitjei",
              u"The 25-pin connector and its wiring, with the registers' bits over it"}));
    lnkHomePage->setAccessibleDescription(pick({u"A készítő honlapja", u"The maker's home page"}));
}

void TfrmMain::rbHUClick(QObject *)
{
    SetLang(!rbHU->isChecked());
}

void TfrmMain::imHUClick(QObject *)
{
    rbHU->setChecked(true);
}

void TfrmMain::imENClick(QObject *)
{
    rbEN->setChecked(true);
}
