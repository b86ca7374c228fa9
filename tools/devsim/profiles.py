"""Device profiles of the simulator: the types, firmware versions and configuration texts of
the simulated Olvarn routers that brontav/data/bronolvr.dsc describes.

A profile is a set of device settings (see DEFAULTS in devsim.py). The device key that the
configuration program builds from a profile is its "device" and "version" joined by a blank,
for example "OLVARN R-200 DSL 3.42.0010".
"""

R200_CONFIG = "\r\n".join([
    "[OLVARN R-200 DSL]",
    "{Info} R-200 DSL, hardware release B",
    "UptimeCounter = 18234",
    "  {Changed}",
    "    Name = Office",
    "    Location = Head office, second floor",
    "    Contact = it@office.example",
    "    Password = ",
    "    Language = 0",
    "    SnmpEnabled = 1",
    "    LanAddress = 10.77.0.2",
    "    LanNetmask = 255.255.255.0",
    "    Gateway = 0.0.0.0",
    "    DnsServer = 10.77.0.1",
    "    DomainName = office.example",
    "    Mtu = 1492",
    "    DhcpMode = 1",
    "    DhcpFirst = 10.77.0.100",
    "    DhcpLast = 10.77.0.199",
    "    DhcpLease = 1440",
    "    <Routes>",
    "      Routes-01 = 0.0.0.0",
    "      Routes-02 = 0.0.0.0",
    "      Routes-03 = DSL",
    "      Routes-04 = 0",
    "    <Routes>",
    "      Routes-01 = 192.168.50.0",
    "      Routes-02 = 255.255.255.0",
    "      Routes-03 = BRANCH",
    "      Routes-04 = 1",
    "    <Interfaces>",
    "      Interfaces-01 = LAN",
    "      Interfaces-02 = 1",
    "      Interfaces-03 = 1500",
    "    <Interfaces>",
    "      Interfaces-01 = DSL",
    "      Interfaces-02 = 1",
    "      Interfaces-03 = 1492",
    "    <Interfaces>",
    "      Interfaces-01 = ISDN",
    "      Interfaces-02 = 0",
    "      Interfaces-03 = 1500",
    "    <RuleTable>",
    "      RuleTable-01 = AllowWeb",
    "      RuleTable-02 = TCP",
    "      RuleTable-03 = %L",
    "      RuleTable-04 = %S80,443",
    "      RuleTable-05 = 1",
    "      RuleTable-06 = 0",
    "    <RuleTable>",
    "      RuleTable-01 = DenyAll",
    "      RuleTable-02 = ",
    "      RuleTable-03 = ",
    "      RuleTable-04 = ",
    "      RuleTable-05 = 256",
    "      RuleTable-06 = 0",
    "    <ObjectTable>",
    "      ObjectTable-01 = TCP",
    "      ObjectTable-02 = %P6",
    "",
])

R310_CONFIG = "\r\n".join([
    "[OLVARN R-310 VPN]",
    "{Info} R-310 VPN gateway",
    "  {Changed}",
    "    Name = Gateway",
    "    Location = Server room",
    "    Contact = noc@office.example",
    "    Password = olvarn",
    "    Language = 1",
    "    SnmpEnabled = 1",
    "    LanAddress = 10.77.0.4",
    "    LanNetmask = 255.255.255.0",
    "    Gateway = 10.77.0.1",
    "    DnsServer = 10.77.0.1",
    "    DomainName = office.example",
    "    Mtu = 1500",
    "    DhcpMode = 0",
    "    DhcpFirst = 10.77.0.50",
    "    DhcpLast = 10.77.0.60",
    "    DhcpLease = 720",
    "    VpnPeer = branch.office.example",
    "    VpnSecret = ",
    "    <Routes>",
    "      Routes-01 = 192.168.60.0",
    "      Routes-02 = 255.255.255.0",
    "      Routes-03 = VPN",
    "      Routes-04 = 1",
    "    <Interfaces>",
    "      Interfaces-01 = LAN",
    "      Interfaces-02 = 1",
    "      Interfaces-03 = 1500",
    "    <Interfaces>",
    "      Interfaces-01 = WAN",
    "      Interfaces-02 = 1",
    "      Interfaces-03 = 1500",
    "",
])

PROFILES = {
    # The DSL router: one firmware image, a clock, hidden values accepted.
    "r200": {
        "device": "OLVARN R-200 DSL",
        "version": "3.42.0010",
        "date": "14032003",
        "hw_release": "B",
        "serial": "2003140001",
        "name": "Office",
        "mac": "00A057100001",
        "config_status": 0x400,
        "time": "093000" + "01022004",
        "password": "",
        "password_item": "Password",
        "config_text": R200_CONFIG,
    },
    # The VPN gateway: two firmware images, a clock, and a device password.
    "r310": {
        "device": "OLVARN R-310 VPN",
        "version": "4.10.0002",
        "date": "05112004",
        "hw_release": "A",
        "serial": "2004050017",
        "name": "Gateway",
        "mac": "00A057100017",
        "config_status": 0x400,
        "time": "093000" + "01022004",
        "firmware_status": "0;0;0;4.10.0002.05112004.1;4.02.0007.12052004.1",
        "password": "olvarn",
        "password_item": "Password",
        "config_text": R310_CONFIG,
    },
}


def profile_settings(name, address, device_name=""):
    """The settings of a profile for a device at an address: its LAN address, serial number and
    MAC address follow the address, and a given name replaces the profile's own."""
    if name not in PROFILES:
        raise ValueError("unknown device profile %r (known: %s)" % (name, ", ".join(PROFILES)))
    settings = dict(PROFILES[name])
    last = int(address.rsplit(".", 1)[-1]) & 0xFF
    settings["serial"] = settings["serial"][:-2] + "%02d" % (last % 100)
    settings["mac"] = settings["mac"][:-2] + "%02X" % last
    if device_name:
        settings["name"] = device_name
    lines = settings["config_text"].split("\r\n")
    for i, line in enumerate(lines):
        key = line.strip().split(" =", 1)[0]
        if key == "LanAddress":
            lines[i] = "    LanAddress = " + address
        elif key == "Name":
            lines[i] = "    Name = " + settings["name"]
    settings["config_text"] = "\r\n".join(lines)
    return settings
