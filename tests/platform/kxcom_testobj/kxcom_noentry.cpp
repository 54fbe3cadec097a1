// A loadable library without DllGetClassObject.
extern "C" int KxcomNoEntry() {
    return 0;
}
