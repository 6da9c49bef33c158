// A simple module with a missing comma.

simple Node
    parameters:
        address: string,
        count
        rate;
endsimple
