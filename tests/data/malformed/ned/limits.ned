// Networks that ask for more than can be had, each an error naming this file and a line.
module Box
    gates:
        in: in[];
endmodule

// sizeof of a vector in its own size
module SizeofSelf
    submodules:
        a: Box[sizeof(a)];
endmodule

// more modules than any memory holds
module HugeVector
    submodules:
        a: Box[2000000000];
endmodule

// modules whose objects alone would fit into 4 GB, but not with their
// parameters and gates (told by the first module built)
module Node
    parameters:
        a: numeric, b: numeric, c: string;
    gates:
        in: in[];
        out: out[];
endmodule
module LargeVector
    submodules:
        v: Node[6000000];
            parameters:
                a = 1, b = 2, c = "three";
            gatesizes:
                in[2], out[2];
endmodule

// more gates than any memory holds
module HugeGates
    submodules:
        b: Box;
            gatesizes:
                in[2000000000];
endmodule

// a module that contains itself, without end
module Self
    submodules:
        inner: Self;
endmodule

network sizeofSelf : SizeofSelf
endnetwork
network hugeVector : HugeVector
endnetwork
network largeVector : LargeVector
endnetwork
network hugeGates : HugeGates
endnetwork
network self : Self
endnetwork
