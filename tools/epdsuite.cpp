#include "tools/tools.h"
#include <ostream>
int epdCommand(const Arguments&, std::ostream&, std::ostream& err) {
    err << "todo\n";
    return 2;
}
