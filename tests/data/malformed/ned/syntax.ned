// a missing colon after "gates" on line 4, noticed at the next token on line 5
simple Broken
    parameters: p;
    gates
        in: in;
endsimple
