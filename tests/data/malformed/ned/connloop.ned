// The inner module passes its input to its output, and the outer one feeds
// that output back into the input: a path of connections that never reaches
// a simple module.
module Inner
    gates:
        in: in;
        out: out;
    connections:
        in --> out;
endmodule

module Net
    submodules:
        b: Inner;
    connections:
        b.out --> b.in;
endmodule

network net : Net
endnetwork
