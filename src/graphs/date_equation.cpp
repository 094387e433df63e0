#include "graphs/date_equation.h"

// Written by a later piece of work; until then no equation is fitted or shown.
void ComputeDateEquation_E(GlobalsStruct&, ConfigStruct&, const std::vector<double>&, const std::vector<double>&,
                           DateEquation&) {}
void GenerateDateEquationGraph_E(GlobalsStruct&, ConfigStruct&, const std::vector<double>&,
                                 const std::vector<double>&, double, double, gdImageStruct*, const DateEquation&,
                                 double) {}
void DrawDateGraphEquation_E(GlobalsStruct&, ConfigStruct&, gdImageStruct*, DateEquation& fit,
                             const std::vector<double>&, const std::vector<double>&, double, double, double) {
    fit = DateEquation();
}
void GenerateDateEquationInfo_E(GlobalsStruct&, ConfigStruct&, const std::vector<double>&, const DateEquation&, double,
                                const char*) {}
