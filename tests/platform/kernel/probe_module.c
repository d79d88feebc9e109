/* A tiny real library for the library-loading tests: loading it proves the
   path through the system loader. Built beside the test program as
   KolmProbe.dll. */
int KolmProbeAnswer(void);
extern int KolmProbeCounter;

int KolmProbeAnswer(void) { return 42; }
int KolmProbeCounter = 7;
