// The test extension's own dependency: it loads only when the extension's $ORIGIN RPATH finds
// it beside the extension.
extern "C" double PrismDep_Weigh(int index, double value) { return (index + 1) * value; }
