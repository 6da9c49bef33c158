//
// A token ring of three nodes whose values must come out exactly: the hold
// time is a time constant to the microsecond, and sizeof is the size of the
// whole vector also while its nodes are being created. A token round trip
// is 3 * (1.234567 s + 5 ms) = 3.718701 s.
//

module Ring3
    submodules:
        node: RingNode[3];
            parameters:
                startsToken = index == 0,
                holdTime = 1234567us * sizeof(node) / 3;
    connections:
        for i = 0..sizeof(node) - 1 do
            node[i].out --> RingLink --> node[(i + 1) % sizeof(node)].in;
        endfor;
endmodule

network ring3 : Ring3
endnetwork
