#pragma once

#include "tools/devemu/OstrelDevsNetwork.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

enum class DeviceFamily { Old, New, Torvane, OstrelDevs };

// One emulated device as the device list describes it (a line with count=N
// gives N of them). Texts are raw bytes so that a list can put zero bytes,
// control characters or markup into them.
struct DeviceEntry
{
    DeviceFamily family = DeviceFamily::Old;
    int line = 0;
    int indexInLine = 0;
    QHostAddress ip;

    QByteArray serial;
    QByteArray name;
    QByteArray name1;
    QByteArray name2;
    QByteArray field0;
    QByteArray firmwareText;
    // Old and new protocol: the version times 100; OstrelDevs: the 32-bit value.
    quint32 firmware = 0;
    QByteArray mac;
    QHostAddress payloadIp;

    quint8 serialByte = 0;
    quint8 firmwareFormat = 1;
    quint8 frameLength = 0x54;
    quint8 frameType = 2;

    QStringList modes;
    int repeat = 1;
    int burstMs = 0;
    int delayMs = 0;

    QString confirm = QStringLiteral("normal");
    // after_change=move: a fixed address taken (Torvane "INTS:", OstrelDevs
    // config.set and reboot) becomes the address the device answers from.
    // By default the device keeps answering from its old one.
    bool movesOnChange = false;
    // Taken away by the control ("away IP"): hears nothing until "back IP".
    bool away = false;

    // Flood after each discovery probe: datagrams to the prober, every
    // floodValid-th of them the valid reply (0: none), garbage to the other
    // PC sockets, all spread over floodMs; datagrams at most floodMax bytes.
    int flood = 0;
    int floodValid = 10;
    int floodMs = 1000;
    int floodMax = 65507;
    quint32 floodSeed = 0;
    bool floodSeedSet = false;
    int spray = 0;

    OstrelDevsNetwork network;
    QStringList tcpModes;
    QStringList tcpOn;
    int tcpDelayMs = 6000;
    int tcpSplitAt = 10;
    int tcpPauseMs = 200;
    int tcpDripMs = 1000;
    int tcpSize = 4 * 1024 * 1024;
    int tcpAgainMs = 0;
    QString setErrorMessage = QStringLiteral("Invalid configuration");
    bool rebootReply = true;

    bool hasMode(const QString &mode) const;
    // True when the TCP misbehaviour MODE is selected and applies to METHOD.
    bool tcpMisbehaves(const QString &mode, const QString &method) const;
};

QString familyName(DeviceFamily family);
