// The view tests of the live library share the snapshot helper of the view kit's tests.
#include "ui/tests/ViewSnapshot.cpp"
