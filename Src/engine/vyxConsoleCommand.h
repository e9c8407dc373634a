// One command word a console line may start with: how it is written and what it does, for `help`.
#pragma once

struct SConsoleCommand {
    const char* word;
    const char* usage;   // the word with its arguments
    const char* what;
};
