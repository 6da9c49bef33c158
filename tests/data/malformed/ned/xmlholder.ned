// A network whose only parameter is an XML document, read when it is built.
module Holder
    parameters:
        cfg: xml;
endmodule

network net : Holder
endnetwork
