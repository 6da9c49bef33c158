//
// Both syntaxes in one file.
//

import "common.ned", "other.ned";

// A link type.
channel Link
    delay 0.1s
    error 1e-6;
    datarate 1000
endchannel

channel Fast {
    delay = 0.01;
    datarate = 1e9;
}

simple Node
    parameters:
        address: string,
        count: const,
        rate;
    gates:
        in: in[];
        out: out[], ctl;
endsimple

simple Sink {
    parameters:
        x: numeric; y: bool;
    gates:
        in: in;
}

module Net
    parameters:
        n: numeric const;
    gates:
        in: ext;
    submodules:
        node: Node[n];
            parameters:
                address = "a", count = 2 * n;
            gatesizes:
                in[2], out[2];
            display: "i=block/routing";
        sink: Sink[1]
            parameters:
                x = index;
    connections nocheck:
        for i = 0..n-1, j = i to n do
            node[i].out[j] --> Link --> node[j].in[i] if i != j;
        endfor;
        node[0].ctl --> delay 5ms datarate 1000 --> sink.in display "m=m";
        sink.in <-- ext;
    display: "b=100,100";
endmodule

module Ring {
    parameters:
        size;
    submodules:
        a: Node[size];
            parameters:
                address = "a";
                count = 1;
        b: Sink;
            parameters:
                x = 1;
                y = true;
    connections:
        for i = 0..size-2 do
            a[i].out++ --> a[i+1].in++;
        endfor;
        a[0].ctl --> delay (0.1) datarate (1000) --> b.in;
        a[size-1].out++ --> Fast --> a[0].in++;
}

network ring : Ring
    parameters:
        size = 4;
endnetwork

network net : Net {
    parameters:
        n = input(3, "How many?");
}
