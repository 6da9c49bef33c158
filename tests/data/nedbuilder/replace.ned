// Every kind of declaration, and one compound module declared twice.

simple NbTwice
    gates:
        in: in;
endsimple

channel NbTwiceLink
    delay 1
endchannel

module NbDup
    parameters:
        first: numeric;
endmodule

module NbDup
    parameters:
        second: numeric,
        third: numeric;
endmodule

network nbDup : NbDup
endnetwork
