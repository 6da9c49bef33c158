//
// The first model: two nodes pass one packet back and forth. Each link
// delays it by 100 ms; each node keeps it for a while before sending it back.
//

// The node's parameters and gates; its behaviour is the C++ class Node in node.cc.
simple Node
    parameters:
        sendsFirst: bool,    // true for the node that starts with the packet
        holdTime: numeric;   // seconds a node keeps the packet, read anew for every packet
    gates:
        in: in;
        out: out;
endsimple

// Two nodes and the two one-way links between them.
module PingPong
    submodules:
        alice: Node;
            parameters:
                sendsFirst = true;
        bob: Node;
            parameters:
                sendsFirst = false;
    connections:
        alice.out --> delay 100ms --> bob.in;
        bob.out --> delay 100ms --> alice.in;
endmodule

// The network that corvex.ini runs; holdTime comes from the ini file.
network pingpong : PingPong
endnetwork
