/* Defines an int whose C name is the Itanium-mangled form of quarn::First::s_TypeInfo. */
int _ZN5quarn5First10s_TypeInfoE = 1;
