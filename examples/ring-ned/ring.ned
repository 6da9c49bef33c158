//
// A token ring of numNodes nodes, built with a for loop from the types in
// ringnode.ned. Types are looked up when the network is set up, so the two
// files may be loaded in either order.
//

module Ring
    parameters:
        numNodes: const;
    submodules:
        node: RingNode[numNodes];
            parameters:
                startsToken = index == 0,
                // an expression with a random function stays live: a new draw on every read
                holdTime = exponential(0.01);
            display: "i=device/pc";
    connections:
        // node[i] passes the token to node[i+1]; the last one closes the ring
        for i = 0..numNodes-1 do
            node[i].out --> RingLink --> node[(i + 1) % numNodes].in;
        endfor;
    display: "b=400,400";
endmodule

network ring : Ring
    parameters:
        // taken from the ini file ([Parameters] ring.numNodes), else asked for
        numNodes = input(8, "Number of nodes in the ring:");
endnetwork
