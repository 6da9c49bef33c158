#!/usr/bin/python3
"""Writes one NED file with many types, for the NED loading benchmark.

    gentypes.py COUNT > types.ned

Types come in threes: a simple module with parameters and gate vectors, a
channel, and a compound module that connects submodules of the two types
before it with "++" and with indices. About 380 bytes per type; 60,000 types
make a file of about 23 MB. The network "types" at the end connects two
BenchNodes (netsetup.ned) through the last channel type.
"""
import sys


def main():
    if len(sys.argv) != 2 or not sys.argv[1].isdigit():
        sys.stderr.write("usage: gentypes.py COUNT\n")
        sys.exit(2)
    count = int(sys.argv[1])
    out = sys.stdout
    out.write("// %d generated types (bench/netsetup/gentypes.py)\n\n" % count)
    link = None
    for k in range(count):
        g = k // 3
        kind = k % 3
        if kind == 0:
            out.write("// a node of group %d: forwards what it gets\n"
                      "simple Node%d\n"
                      "    parameters:\n"
                      "        address: numeric const,  // unique in the network\n"
                      "        name: string,            // shown in the log\n"
                      "        bufferSize: numeric,     // packets\n"
                      "        verbose: bool;\n"
                      "    gates:\n"
                      "        in: in[], ctrl;\n"
                      "        out: out[];\n"
                      "endsimple\n\n" % (g, g))
        elif kind == 1:
            out.write("// the link of group %d\n"
                      "channel Link%d\n"
                      "    delay %d.5ms\n"
                      "    error 1e-9\n"
                      "    datarate %d\n"
                      "endchannel\n\n" % (g, g, g % 100, 1000000 + g))
            link = "Link%d" % g
        else:
            out.write("// group %d: two nodes in a line, a third on a side\n"
                      "module Net%d\n"
                      "    submodules:\n"
                      "        a: Node%d[2];\n"
                      "            parameters:\n"
                      "                address = index + %d, name = \"a\",\n"
                      "                bufferSize = 10, verbose = false;\n"
                      "            display: \"p=60,60,row,80;i=block/routing\";\n"
                      "        b: Node%d;\n"
                      "            parameters:\n"
                      "                address = 0, name = \"b\", bufferSize = 5, verbose = true;\n"
                      "            gatesizes:\n"
                      "                in[2], out[2];\n"
                      "            display: \"p=100,140;i=block/queue\";\n"
                      "    connections nocheck:\n"
                      "        a[0].out++ --> Link%d --> a[1].in++;\n"
                      "        a[1].out++ --> b.in[0];\n"
                      "        b.out[1] --> delay 1ms --> a[0].in++;\n"
                      "endmodule\n\n" % (g, g, g, g, g, g))
    if link:
        # built from the benchmark's own module type (netsetup.ned): the
        # generated simple modules have no C++ class behind them
        out.write("module TypesNet\n"
                  "    submodules:\n"
                  "        a: BenchNode;\n"
                  "        b: BenchNode;\n"
                  "    connections:\n"
                  "        a.out --> %s --> b.in;\n"
                  "        b.out --> a.in;\n"
                  "endmodule\n\n"
                  "network types : TypesNet\nendnetwork\n" % link)


if __name__ == "__main__":
    main()
