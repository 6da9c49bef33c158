//
// The four-node network tavel01 written in NED. The node behaviour is the
// compiled simple module CTavel01; everything else (the nodes, their
// addresses and tables, the display strings and the six one-way links) comes
// from this file.
//
// The network deliberately carries the name of the compiled-in network, so
// loading this file replaces that network (the loader prints a warning) and
// the result files name the same network and modules as the compiled one:
// with the same seeds both produce byte-identical corvex.vec and corvex.sca.
//

// The compiled node: this declaration must match its compiled interface
// (the same parameters and gates, in the same order).
simple CTavel01
    parameters:
        ip1: string, ip2: string, mac: string, gw: string,
        arp1ip: string, arp1mac: string, arp2ip: string, arp2mac: string,
        rip1: string, rip1via: string, rip2: string, rip2via: string;
    gates:
        in: in[];
        out: out[];
endsimple

module Tavel01Ned
    submodules:
        TVR: CTavel01;
            parameters:
                ip1 = "1.1.2.254", ip2 = "0", mac = "10-00-00-01", gw = "9.9.9.9",
                arp1ip = "1.1.2.1", arp1mac = "10-00-00-02",
                arp2ip = "9.9.9.9", arp2mac = "12-34-56-78",
                rip1 = "1.1.6.1", rip1via = "1.1.2.1",
                rip2 = "1.1.7.1", rip2via = "1.1.2.1";
            display: "p=119,88;i=device/server_l";
        TVRA: CTavel01;
            parameters:
                ip1 = "1.1.2.1", ip2 = "1.1.6.254", mac = "10-00-00-02", gw = "1.1.2.254",
                arp1ip = "1.1.2.254", arp1mac = "10-00-00-01",
                arp2ip = "1.1.6.1", arp2mac = "10-00-00-03",
                rip1 = "1.1.7.1", rip1via = "1.1.6.1",
                rip2 = "0", rip2via = "0";
            display: "i=device/server";
        TVRK: CTavel01;
            parameters:
                ip1 = "1.1.6.1", ip2 = "1.1.7.254", mac = "10-00-00-03", gw = "1.1.6.254",
                arp1ip = "1.1.6.254", arp1mac = "10-00-00-02",
                arp2ip = "1.1.7.1", arp2mac = "10-00-00-04",
                rip1 = "0", rip1via = "0",
                rip2 = "0", rip2via = "0";
            display: "i=device/server";
        TVRKL: CTavel01;
            parameters:
                ip1 = "1.1.7.1", ip2 = "0", mac = "10-00-00-04", gw = "1.1.7.254",
                arp1ip = "1.1.7.254", arp1mac = "10-00-00-03",
                arp2ip = "0", arp2mac = "0",
                rip1 = "0", rip1via = "0",
                rip2 = "0", rip2via = "0";
            display: "i=device/laptop";
    connections:
        // "++" takes the next free gate, so the gate indices follow this order
        TVR.out++ --> delay 3ms --> TVRA.in++;
        TVRA.out++ --> delay 2ms --> TVR.in++;
        TVRA.out++ --> delay 2ms --> TVRK.in++;
        TVRK.out++ --> delay 3ms --> TVRA.in++;
        TVRK.out++ --> delay 3ms --> TVRKL.in++;
        TVRKL.out++ --> delay 3ms --> TVRK.in++;
endmodule

network tavel01 : Tavel01Ned
endnetwork
