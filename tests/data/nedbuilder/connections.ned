// Connections: for loops, conditions, "++" gates, channels, display strings.

simple NbRelay
    gates:
        in: in[], single;
        out: out[];
endsimple

channel NbLink
    delay 0.25
    error 0.5 * 0.002
endchannel

module NbConnections
    parameters:
        n: numeric;
    gates:
        in: ext[];
        out: extout;
    submodules:
        a: NbRelay[n];
        b: NbRelay;
    connections nocheck:
        for i = 0..n-1 do
            a[i].out++ --> a[(i + 1) % n].in++ if i != 1;
        endfor;
        for i = 2..0 do
            a[i].out++ --> b.in++;
        endfor;
        for i = 0..1, j = i..1 do
            a[i].out++ --> b.in++;
        endfor;
        ext++ --> a[0].single;
        ext++ --> a[1].single;
        a[2].out++ --> delay 0.1 --> b.single display "ls=red,3";
        b.out++ --> NbLink --> extout;
endmodule

// the inner module's gate vector needs a size for "++" on the compound module's own gates
module NbConnOuter
    submodules:
        inner: NbConnections;
            parameters:
                n = 3;
            gatesizes:
                ext[2];
    connections nocheck:
endmodule

network nbConnections : NbConnOuter
endnetwork
