module M
    parameters:  // params right
        n;
    // gates banner
    gates:
        in: g;
    connections:
        // banner of first connection
        a.out --> b.in; // right of first
        // banner of loop
        for i=0..1 do
            // banner of inner
            a.out --> b.in;
        endfor; // trailing of loop
endmodule

message X {
    fields:
        // banner of f
        int f; // right of f
        // banner of g
        abstract int g;
}
