//
// Networks whose models go wrong on purpose; the simple modules are in the
// test library faultymodules.so (tests/faultymodules.cc), loaded with -l.
//

simple FaultyNode
    parameters:
        fails: bool,
        fault: string;
endsimple

simple DeepRecursion
endsimple

// Two ticking nodes; node[1] commits the fault.
module TwoNodes
    parameters:
        fault: string;
    submodules:
        node: FaultyNode[2];
            parameters:
                fails = index == 1,
                fault = fault;
endmodule

module Recursing
    submodules:
        ticker: FaultyNode;
            parameters:
                fails = false,
                fault = "";
        deep: DeepRecursion;
endmodule

network nullderef : TwoNodes
    parameters:
        fault = "nullderef";
endnetwork

network divzero : TwoNodes
    parameters:
        fault = "divzero";
endnetwork

network trap : TwoNodes
    parameters:
        fault = "trap";
endnetwork

network recurse : TwoNodes
    parameters:
        fault = "recurse";
endnetwork

network spin : TwoNodes
    parameters:
        fault = "spin";
endnetwork

network recursion : Recursing
endnetwork
