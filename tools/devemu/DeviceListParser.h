#pragma once

#include "tools/devemu/DeviceEntry.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Reads the device list of the emulator: one device per line.
//
//   FAMILY key=value key=value ...      # comment
//
// FAMILY is old, new, torvane or ostreldevs (any case). Blank lines and
// everything from a # outside quotes are ignored. A value may be put in
// double quotes to hold blanks or #; inside and outside quotes %HH stands for
// the byte with hexadecimal value HH (%00 a zero byte, %22 a quote, %25 a
// percent sign, %2C a comma). Texts are taken as raw bytes after that.
//
// Keys for every family:
//   ip=A.B.C.D       the device's address, which must be an address of this
//                    host (required)
//   count=N          N devices from this line (default 1); device i (from 0)
//                    gets ip + i*step and mac + i, and "{n}" in any other
//                    value becomes i+1
//   step=N           address step for count (default 1; 0 = all on one ip)
//   repeat=N         answer every request N times (default 1)
//   burst=MS         spread the answers of this line over MS milliseconds
//                    (default 0: all at once)
//   delay=MS         wait MS milliseconds before the first answer
//   mode=M[,M...]    malformed replies, per family:
//                      old:        short, long (information reply 129/131
//                                  bytes), badsig (information reply signature
//                                  00 00 00 D2 FE), badident (identification
//                                  reply kind 00 00 00 F8), noident (answer
//                                  the probe with an information reply and no
//                                  identification reply)
//                      new:        short, long (203/205 bytes), badsig (fifth
//                                  byte C1)
//                      torvane:    lower ("identify:"), zero (a zero byte and
//                                  more fields after the reply), fewfields
//                                  (four fields only, no firmware)
//                      ostreldevs: short, long (83/85 bytes), badsum (checksum
//                                  off by one), badtype (frame length 3,
//                                  type 3, bytes 0..2 adding up to 0)
//   serial=TEXT      serial number (OstrelDevs: one byte, 0..255 or 0xHH)
//   firmware=V       old, new: 3.00 (0 to 655.35); torvane: any text;
//                    ostreldevs: the 32-bit value, decimal, 0x hex or
//                    MAJOR.MINOR in hexadecimal halves (2.a = 0x0002000A)
//   mac=00-80-A3-D1-EA-01  (old, new, ostreldevs; ':' works too)
// Family keys:
//   old:        name (14 bytes at most; serial 16 at most)
//   new:        name1 (15 bytes at most), name2 (3), serial (7),
//               payload_ip (the address written into the reply; default ip)
//   torvane:    f0 (field 0), name1, name2,
//               into=normal|silent|empty (settings confirmation: as usual,
//               none, or "INTO:" without the serial number)
//   ostreldevs: name (65 bytes at most), fwformat, length (frame length byte,
//               default 0x54), type (default 2), inet_ipmode, inet_address,
//               inet_netmask, inet_gateway (what config.get reports),
//               tcp=M[,M...] JSON-RPC misbehaviour: silent, late, split,
//               blankid, badjson, seterror, setfalse, reset, refuse;
//               tcp_on=config.get,config.set,reboot (methods silent, late,
//               split, blankid, badjson and reset apply to; default all),
//               tcp_delay=MS (late, default 6000), tcp_split=OFFSET
//               (default 10), tcp_pause=MS (split, default 200),
//               set_error=TEXT (message of seterror), reboot_reply=0|1
//
// Unset keys take defaults derived from the address (serial S<last octet>,
// mac 02-00-<address bytes>, and so on); see README.md.
class DeviceListParser
{
public:
    // Adds the devices of TEXT; on the first fault returns false and leaves
    // the reason, with its line number, in error().
    bool parse(const QByteArray &text);

    const QVector<DeviceEntry> &devices() const { return m_devices; }

    // Sets the texts a device shows (name, name1, name2, f0, firmware) from
    // PAIRS, "key=value ..." written as in a list line, on a running device;
    // false with the reason, and ENTRY as it was, when one cannot be set.
    static bool change(DeviceEntry &entry, const QByteArray &pairs, QString &error);
    QString error() const { return m_error; }

private:
    bool parseLine(const QByteArray &line, int lineNumber);

    QVector<DeviceEntry> m_devices;
    QString m_error;
};
