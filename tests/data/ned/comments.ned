//
// File comment: belongs to the file.
//

// Banner of Node.
// Second line.
simple Node // right of Node
    parameters:
        // banner of a
        a,   // right of a
        b;
    gates:
        in: in;  // right of in
        // about out
        out: out;
endsimple // after endsimple
// still trailing

// Banner of Sink, after a blank line.
        // deeper comment is not part of the banner of M
module M {
    submodules:
        x: Node; y: Node;
} // trailing M
