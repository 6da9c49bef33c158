//
// Networks for the set-up benchmarks (bench/run.sh). Every network puts a
// SetupClock before and after what it measures; the second one prints the
// time and memory the modules between them took.
//

simple SetupClock
endsimple

simple BenchNode
    gates:
        in: in;
        out: out;
endsimple

simple BenchHub
    gates:
        in: g[];
        out: o[];
endsimple

// The token ring of examples/ring-ned (Ring, RingNode and RingLink come
// from there), numNodes nodes.
module RingSetup
    parameters:
        numNodes: const;
    submodules:
        start: SetupClock;
        ring: Ring;
            parameters:
                numNodes = numNodes;
        stop: SetupClock;
endmodule

network ringsetup : RingSetup
endnetwork

// numNodes nodes connected to one hub by growing its two gate vectors one
// gate at a time, in turns.
module HubPlusPlus
    parameters:
        numNodes: const;
    submodules:
        start: SetupClock;
        w: BenchHub;
        node: BenchNode[numNodes];
        stop: SetupClock;
    connections:
        for i = 0..numNodes-1 do
            node[i].out --> w.g++;
            node[i].in <-- w.o++;
        endfor;
endmodule

network hubplusplus : HubPlusPlus
endnetwork

// The same with the hub's gate vectors sized first and indexed.
module HubSized
    parameters:
        numNodes: const;
    submodules:
        start: SetupClock;
        w: BenchHub;
            gatesizes:
                g[numNodes], o[numNodes];
        node: BenchNode[numNodes];
        stop: SetupClock;
    connections:
        for i = 0..numNodes-1 do
            node[i].out --> w.g[i];
            node[i].in <-- w.o[i];
        endfor;
endmodule

network hubsized : HubSized
endnetwork
