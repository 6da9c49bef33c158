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
                ip1 = "1.1.2.254";
endmodule

network net : Net
endnetwork
