simple CTavel01
    parameters:
        ip1: string, ip2: string, mac: string, gw: string,
        arp1ip: string, arp1mac: string, arp2ip: string, arp2mac: string,
        rip1: string, rip1via: string, rip2: string, rip2via: string;
    gates:
        in: in[];
        out: out[];
endsimple

module Net
    submodules:
        a: CTavel01;
            parameters:
                ip1 = "1.1.2.254", ip2 = "0", mac = "10-00-00-01", gw = "9.9.9.9",
                arp1ip = "1.1.2.1", arp1mac = "10-00-00-02",
                arp2ip = "9.9.9.9", arp2mac = "12-34-56-78",
                rip1 = "1.1.6.1", rip1via = "1.1.2.1",
                rip2 = "1.1.7.1", rip2via = "1.1.2.1";
    connections:
        a.out++ --> a.nosuchgate++;
endmodule

network net : Net
endnetwork
