// The one source of a layer's link check (cmake/layers.cmake): the library under test is linked
// in whole beside it.
