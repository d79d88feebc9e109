/* quarn::Second::s_TypeInfo */
int _ZN5quarn6Second10s_TypeInfoE = 2;
