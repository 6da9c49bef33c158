// "++" takes the first free gate of a vector, below gates connected by index
// too, and grows the vector only when none is free; two vectors of one
// module grow in turns (their gates move in the gate array).

simple NbPort
    gates:
        in: in[];
        out: out[];
endsimple

module NbPlusPlus
    submodules:
        hub: NbPort;
            gatesizes:
                in[3];
        leaf: NbPort[6];
    connections nocheck:
        leaf[0].out++ --> hub.in[1];
        for i = 1..5 do
            leaf[i].out++ --> hub.in++;
            hub.out++ --> leaf[i].in++;
        endfor;
endmodule

network nbPlusPlus : NbPlusPlus
endnetwork
