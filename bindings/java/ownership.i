// Who frees what.
//
// An object that Java creates (with `new`, or as the copy that a member returns by value) is
// Java's, and its finalizer or delete() frees it. An object that a member returns by pointer or
// reference (a hit of a summary, a results file's parameters) stays the library's: Java never
// frees it, and the Java object keeps the one that gave it from the garbage collector, so the C++
// object lives as long as the Java object can reach it. An object that keeps a reference to an
// argument of its constructor (a summary to its results file) keeps the Java argument in the same
// way.

// Every proxy class without a base can hold what it points into.
%typemap(javabody) SWIGTYPE %{
  private transient long swigCPtr;
  protected transient boolean swigCMemOwn;
  // What the C++ object points into; held only so that the garbage collector leaves it alone.
  private transient Object swigOwner;

  // What frees the C++ object that Java owns, once: delete(), or the cleaner when the object
  // can no longer be reached. A proxy that does not own its object registers nothing.
  protected transient java.lang.ref.Cleaner.Cleanable swigCleanable;
  protected transient kestrix.SwigOwned swigOwned;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    swigCMemOwn = cMemoryOwn;
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0 && getClass() == $javaclassname.class)
      swigCleanWith(cPtr, SwigDeleter::new);
  }

  /** Registers the deleter of the most derived class, for the pointer that it deletes. */
  protected void swigCleanWith(long cPtr, java.util.function.Function<kestrix.SwigOwned, Runnable> deleter) {
    swigOwned = new kestrix.SwigOwned(cPtr, swigOwner);
    swigCleanable = kestrix.swigCleaner.register(this, deleter.apply(swigOwned));
  }

  /** Frees the C++ object now if Java owns it, and leaves nothing for the cleaner. */
  protected void swigFreeOwned() {
    if (swigCleanable != null) {
      if (!swigCMemOwn)
        swigOwned.pointer = 0;
      swigCleanable.clean();
      swigCleanable = null;
      swigOwned = null;
    }
    swigCMemOwn = false;
  }

  protected static long getCPtr($javaclassname obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  protected static long swigRelease($javaclassname obj) {
    long ptr = 0;
    if (obj != null) {
      if (!obj.swigCMemOwn)
        throw new RuntimeException("Cannot release ownership as memory is not owned");
      ptr = obj.swigCPtr;
      obj.swigCMemOwn = false;
      obj.delete();
    }
    return ptr;
  }

  /** Keeps `owner` alive at least as long as this object. */
  public void swigKeep(Object owner) {
    if (owner == null)
      return;
    swigOwner = swigOwner == null ? owner : new Object[] {swigOwner, owner};
    // The cleaner keeps it too, until it has freed this object: what the C++ object refers to
    // outlives it even when both become unreachable at once.
    if (swigOwned != null)
      swigOwned.kept = swigOwner;
  }
%}

// A derived class registers its own deleter in the same way.
%typemap(javabody_derived) SWIGTYPE %{
  private transient long swigCPtr;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    super($imclassname.$javaclazznameSWIGUpcast(cPtr), cMemoryOwn);
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0 && getClass() == $javaclassname.class)
      swigCleanWith(cPtr, SwigDeleter::new);
  }

  protected static long getCPtr($javaclassname obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  protected static long swigRelease($javaclassname obj) {
    long ptr = 0;
    if (obj != null) {
      if (!obj.swigCMemOwn)
        throw new RuntimeException("Cannot release ownership as memory is not owned");
      ptr = obj.swigCPtr;
      obj.swigCMemOwn = false;
      obj.delete();
    }
    return ptr;
  }
%}

// No finalizer: every object of a class with one is registered with the virtual machine when it
// is made and kept until a finalizer thread has run, which a loop that makes objects quickly
// outruns. The cleaner holds only the objects that Java owns, and delete() takes them off it.
%typemap(javafinalize) SWIGTYPE ""
%typemap(javadestruct, methodname="delete", methodmodifiers="public synchronized", parameters="") SWIGTYPE %{{
    if (swigCPtr != 0) {
      swigFreeOwned();
      swigCPtr = 0;
    }
  }

  /** Deletes the C++ object that `owned` holds, unless its pointer was set to 0. */
  private static final class SwigDeleter implements Runnable {
    private final kestrix.SwigOwned owned;

    SwigDeleter(kestrix.SwigOwned owned) {
      this.owned = owned;
    }

    public void run() {
      long swigCPtr = owned.pointer;
      owned.pointer = 0;
      if (swigCPtr != 0)
        $jnicall;
      owned.kept = null;
    }
  }
%}
%typemap(javadestruct_derived, methodname="delete", methodmodifiers="public synchronized", parameters="") SWIGTYPE %{{
    if (swigCPtr != 0) {
      swigFreeOwned();
      swigCPtr = 0;
    }
    super.delete();
  }

  private static final class SwigDeleter implements Runnable {
    private final kestrix.SwigOwned owned;

    SwigDeleter(kestrix.SwigOwned owned) {
      this.owned = owned;
    }

    public void run() {
      long swigCPtr = owned.pointer;
      owned.pointer = 0;
      if (swigCPtr != 0)
        $jnicall;
      owned.kept = null;
    }
  }
%}

// A pointer or reference that a member gives keeps the object whose member it is.
%typemap(javaout) SWIGTYPE *, SWIGTYPE & {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $javaclassname answer = new $javaclassname(cPtr, $owner);
    answer.swigKeep(this);
    return answer;
  }

// So does a copy that it gives: a match copied from a summary reads the summary.
%typemap(javaout) SWIGTYPE {
    $javaclassname answer = new $javaclassname($jnicall, true);
    answer.swigKeep(this);
    return answer;
  }

// A static member has no object to keep; what it gives is the library's own or the caller's.
%define %static_returns(FUNCTION)
%typemap(javaout) SWIGTYPE *FUNCTION, SWIGTYPE &FUNCTION {
    long cPtr = $jnicall;
    return (cPtr == 0) ? null : new $javaclassname(cPtr, $owner);
  }
%typemap(javaout) SWIGTYPE FUNCTION {
    return new $javaclassname($jnicall, true);
  }
%enddef

// Constructor arguments that the new object refers to for its whole life.
%typemap(javaconstruct) zentavo::zv_peptidesummary, zentavo::zv_proteinsummary {
    this($imcall, true);
    swigKeep(resfile);
  }
%typemap(javaconstruct) zentavo::zv_inputquery {
    this($imcall, true);
    swigKeep(resultsFile);
  }
%typemap(javaconstruct) zentavo::zv_vxq2dat28 {
    this($imcall, true);
    swigKeep(resultsFile);
  }
// Where a class's constructors differ in what they keep (a mass calculator keeps its results
// file or its summary, or nothing), each kept argument is handed to the module class while the
// constructor's arguments are evaluated, and the new object takes what was handed. The list is
// emptied first (Java evaluates `+` from the left), so a constructor that failed before leaves
// nothing behind.
%pragma(java) modulecode=%{
  static final java.lang.ref.Cleaner swigCleaner = java.lang.ref.Cleaner.create();

  /** A C++ object that Java owns, and what it keeps alive until it is freed. */
  static final class SwigOwned {
    long pointer;
    Object kept;

    SwigOwned(long pointer, Object kept) {
      this.pointer = pointer;
      this.kept = kept;
    }
  }

  private static final ThreadLocal<java.util.ArrayList<Object>> swigHanded =
      ThreadLocal.withInitial(java.util.ArrayList::new);

  static long swigStartHanding() {
    swigHanded.get().clear();
    return 0;
  }

  static <T> T swigHand(T argument) {
    swigHanded.get().add(argument);
    return argument;
  }

  static Object swigTakeHanded() {
    java.util.ArrayList<Object> handed = swigHanded.get();
    if (handed.isEmpty())
      return null;
    Object[] taken = handed.toArray();
    handed.clear();
    return taken;
  }
%}
%typemap(javaconstruct) zentavo::zv_aahelper, zentavo::zv_quant_helper, zentavo::zv_http_client_search {
    this(kestrix.swigStartHanding() + $imcall, true);
    swigKeep(kestrix.swigTakeHanded());
  }
// An argument of such a constructor (and of an assignment, which takes what it copies); headers.i
// sets these around the one header that they are for and clears them after it.
%define %hand_to_new_object(TYPE)
%typemap(javain) TYPE "$javaclassname.getCPtr(kestrix.swigHand($javainput))"
%enddef
// An assignment keeps what it copies, as a copy does.
%define %assignment_keeps(CLASS)
%typemap(javaout) CLASS& operator= {
    long cPtr = $jnicall;
    swigKeep(kestrix.swigTakeHanded());
    $javaclassname answer = new $javaclassname(cPtr, false);
    answer.swigKeep(this);
    return answer;
  }
%enddef
// A member that takes an object to keep: copyFrom, or a progress node given a subtask it does not
// own.
%define %member_keeps(TYPE)
%typemap(javain, post="      swigKeep($javainput);") TYPE "$javaclassname.getCPtr($javainput)"
%enddef
// An error list that forwards to another.
%typemap(javain, post="      swigKeep($javainput);") zentavo::zv_errs* parent "zv_errs.getCPtr($javainput)"
// The static members that give an object; a new one fails the Java compilation until it is here.
%static_returns(abortedByUser)
%static_returns(columnMatrix)
%static_returns(diagonalMatrix)
%static_returns(identityMatrix)
%static_returns(rowMatrix)
%static_returns(expTransform)
%static_returns(fromSerialisedString)
%static_returns(getDefaultMonitor)
%static_returns(getGlobalErrorMutex)
%static_returns(getRequiredSchemaFileNames)
%static_returns(httpError)
%static_returns(logTransform)
%static_returns(meanCentre)
%static_returns(splitIT_MODS)
%static_returns(systemError)
%static_returns(unspecifiedError)
