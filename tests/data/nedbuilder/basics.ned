// Submodule vectors, parameter assignment forms, display strings.

simple NbNode
    parameters:
        address: string,
        weight: numeric,
        limit: const,
        flag: bool,
        draw: numeric,
        copied: numeric,
        linked: numeric,
        asked: numeric,
        twice: numeric;
    gates:
        in: in[];
        out: out[];
endsimple

simple NbSink
    parameters:
        count: numeric;
    gates:
        in: in[];
endsimple

module NbBasics
    parameters:
        n: numeric,
        base: numeric,
        noise: numeric;
    submodules:
        node: NbNode[n];
            parameters:
                address = "node",
                weight = index * 10,
                limit = 2 + 3,
                flag = true,
                draw = uniform(0, 1),
                copied = base,
                linked = ref base,
                asked = input(42, "How much?"),
                twice = noise * 2;
            parameters if index == 0:
                weight = 7;
            display: "i=block/routing;p=10,20";
        none: NbSink[0];
        sink: NbSink;
            parameters:
                count = sizeof(node) + sizeof(none);
            gatesizes:
                in[sizeof(node)];
            display: "i=block/sink";
    connections nocheck:
    display: "b=300,200";
endmodule

network nbBasics : NbBasics
    parameters:
        n = 3,
        base = 4,
        noise = uniform(0, 1);
endnetwork
