#pragma once

// The device families. A record with deviceType -1 belongs to none of them.
enum DeviceTypes {
    OldProtocol = 0,
    NewProtocol = 1,
    Torvane = 2,
    OstrelDevs = 3,
};
