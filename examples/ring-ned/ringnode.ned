//
// The building blocks of the token ring: the node, whose behaviour is the
// C++ class RingNode in the shared library ringnode.so, and the link type.
//

simple RingNode
    parameters:
        startsToken: bool,     // true for the node that creates the token
        holdTime: numeric;     // how long a node keeps the token, in seconds
    gates:
        in: in;
        out: out;
endsimple

// Every connection of this type gets a delay of 5ms.
channel RingLink
    delay 5ms
endchannel
