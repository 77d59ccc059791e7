// The main window: the three registers of one parallel port as hexadecimal
// fields and bit cells over a picture of its connector, live monitoring of the
// Status register, writing of Data and Command, port choice and language.
#pragma once

#include "kit/Form.h"
#include "ui_Unit1.h"

#include <array>
#include <cstdint>
#include <set>

// The state that the window's handlers share.
extern uint16_t PortAddress; // base of the chosen port: Data +0, Status +1, Command +2
extern uint8_t DataValue;    // Data register: as last read, or about to be written
extern uint8_t CmdValue;     // Command register, likewise
extern bool Running;         // monitoring is on
extern bool Polling;         // the polling loop goes on

class TfrmMain : public TForm, public Ui::TfrmMain
{
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // Moving register values between the port, the kept values, the fields and
    // the cells. These alone call the port library.
    void InitData();
    void InitCmd();
    void ShowStat();
    void SendData();
    void SendCmd();
    void ActualizeDh();
    void ActualizeCh();
    void ActualizeDb();
    void ActualizeCb();

    void SetStatus(bool on);
    void SetLang(bool english);
    void SetAccessibleNames(bool english);

    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction &action) override;

    void btnStartClick(QObject *Sender);
    void lblD0Click(QObject *Sender);
    void lblC0Click(QObject *Sender);
    void btnDataSendClick(QObject *Sender);
    void btnCmdSendClick(QObject *Sender);
    void edDataRegChange(QObject *Sender);
    void edCmdRegChange(QObject *Sender);
    void edDataRegKeyPress(QObject *Sender, QChar &Key);
    void rbLpt1Click(QObject *Sender);
    void edPortAddressChange(QObject *Sender);
    void rbHUClick(QObject *Sender);
    void imHUClick(QObject *Sender);
    void imENClick(QObject *Sender);

    using CellRow = std::array<TLabel *, 8>; // bit 7 first
    const CellRow &DataCells() const { return m_dataCells; }
    const CellRow &StatCells() const { return m_statCells; }
    const CellRow &CmdCells() const { return m_cmdCells; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BindEvents();
    void StopMonitoring();
    void TellPortProblem();

    CellRow m_dataCells;
    CellRow m_statCells;
    CellRow m_cmdCells;
    int m_shownStatus = -1;             // the Status value that the field and cells show; -1 before the first
    std::set<uint16_t> m_toldAddresses; // the addresses whose port problem was told in this run
};

extern TfrmMain *frmMain;
