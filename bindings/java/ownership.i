// Who frees what.
//
// An object that Java creates (with `new`, or as the copy that a member returns by value) is
// Java's, and delete() frees it, or the binding once the collector finds it unreachable. An object that a member returns by pointer or
// reference (a hit of a summary, a results file's parameters) stays the library's: Java never
// frees it, and the Java object keeps the one that gave it from the garbage collector, so the C++
// object lives as long as the Java object can reach it. A copy that refers into the object that
// gave it (a match copied from a summary) keeps that object too; a self-contained one keeps
// nothing. An object that keeps a pointer or reference to an argument (a summary to its results
// file, a quantitation to its summary) keeps the Java argument in the same way, and so does the
// library for what it registers (a logger, until it is removed).
//
// delete() of an object that others still keep marks it deleted, so that its own members throw,
// and frees it once the last of them is freed or collected.
//
// Where a member of the owner frees or moves what it gave by pointer (freeHit, deleting an entry
// of a configuration file, a list of sites that grows), the Java objects left pointing there
// throw in the same way; see "Pointers that their owner frees" at the end.

// Every proxy class without a base can hold what it points into.
%typemap(javabody) SWIGTYPE %{
  private transient long swigCPtr;
  protected transient boolean swigCMemOwn;
  // What the C++ object points into; held only so that the garbage collector leaves it alone.
  private transient Object swigOwner;
  // What a member that points the object elsewhere set last (an error list's parent), which the
  // next call of that member lets go.
  private transient Object swigReplaceable;

  // What frees the C++ object that Java owns, and counts the objects that still refer into it
  // (kestrix.SwigOwned). A proxy that owns nothing has one only while it refers into an object
  // that Java owns, so that a delete() of that object waits for it.
  protected transient kestrix.SwigOwned swigOwned;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    swigCMemOwn = cMemoryOwn;
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0 && getClass() == $javaclassname.class)
      swigCleanWith(cPtr, $javaclassname::swigDelete);
  }

  /** Registers the deleter of the most derived class, for the pointer that it deletes. */
  protected void swigCleanWith(long cPtr, java.util.function.LongConsumer deleter) {
    swigOwned = kestrix.SwigOwned.owning(this, cPtr, deleter);
  }

  /** Frees the C++ object if Java owns it: now, or once nothing that refers into it is left. */
  protected void swigFreeOwned() {
    kestrix.SwigOwned owned = swigOwned;
    swigOwned = null;
    if (owned != null) {
      if (swigCMemOwn) {
        // What the C++ object refers into is held by `owned` until it is freed.
        swigOwner = null;
        swigReplaceable = null;
        owned.free();
      } else {
        owned.giveAway();
      }
    }
    swigCMemOwn = false;
  }

  protected static long getCPtr($javaclassname obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  /** What Java knows of the C++ object of `obj`, for an object that is to keep `obj`. */
  protected static kestrix.SwigOwned swigOwnedOf($javaclassname obj) {
    return (obj == null) ? null : obj.swigOwned;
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
    swigKeep(owner, null);
  }

  /**
   * Keeps `owner` alive at least as long as this object, where `ownerOwned` is what Java knows
   * of the owner's C++ object: while this object lives, or until Java frees its C++ object, a
   * delete() of the owner only marks it deleted and leaves the free to the last of its keepers.
   */
  protected void swigKeep(Object owner, kestrix.SwigOwned ownerOwned) {
    if (owner == null)
      return;
    swigOwner = swigOwner == null ? owner : new Object[] {swigOwner, owner};
    if (swigOwned == null && kestrix.SwigOwned.isCountable(ownerOwned))
      swigOwned = kestrix.SwigOwned.view(this);
    // kestrix.SwigOwned keeps what this object refers into too, until it has freed this object:
    // what the C++ object refers to outlives it even when both become unreachable at once.
    if (swigOwned != null)
      swigOwned.keep(swigOwner, ownerOwned);
  }

  /**
   * Keeps `owner` in place of what the last call of this method kept, where `owner` may be null:
   * for a member whose one target replaces the one before.
   */
  protected void swigKeepInstead(Object owner, kestrix.SwigOwned ownerOwned) {
    swigReplaceable = owner;
    if (swigOwned == null && kestrix.SwigOwned.isCountable(ownerOwned))
      swigOwned = kestrix.SwigOwned.view(this);
    if (swigOwned != null)
      swigOwned.keepInstead(owner, ownerOwned);
  }

  /** Keeps what the arguments of the call just made handed over (kestrix.swigHand). */
  protected void swigKeepHanded() {
    Object[] handed = kestrix.swigTakeHanded();
    for (int n = 0; n + 1 < handed.length; n += 2)
      swigKeep(handed[n], (kestrix.SwigOwned) handed[n + 1]);
  }

  /** What this object keeps alive, for a search through the objects that it refers into. */
  Object swigKept() {
    return swigOwner;
  }

  // The objects that this one gave by pointer into what it holds, where a member of its own may
  // free what they point to (kestrix.SwigHandedOut); null until it gives one.
  private transient kestrix.SwigHandedOut swigHandedOut;
  // Whether this object is such a pointer, so that what it gives by pointer goes with it.
  transient boolean swigIsHandedOut;

  /**
   * Notes `entry`, which points into this object at `address`, filed under `key`: `forget` makes
   * it throw, as a deleted object does, once a member of this object frees what it points to.
   */
  void swigNoteHandedOut(Object entry, long address, int key,
                         java.util.function.Consumer<Object> forget) {
    kestrix.SwigOwned.freeSomeUnreachable();
    kestrix.SwigHandedOut handedOut;
    synchronized (this) {
      if (swigHandedOut == null)
        swigHandedOut = new kestrix.SwigHandedOut();
      handedOut = swigHandedOut;
    }
    handedOut.note(entry, address, key, forget);
  }

  private kestrix.SwigHandedOut swigHandedOutSoFar() {
    synchronized (this) {
      return swigHandedOut;
    }
  }

  /** Forgets what this object gave that points anywhere but at the addresses `kept`. */
  void swigForgetHandedOutBut(long[] kept) {
    kestrix.SwigHandedOut handedOut = swigHandedOutSoFar();
    if (handedOut != null)
      handedOut.forgetAllBut(kept);
  }

  /** Hands what this object gave, and Java still reaches, to `action`. */
  void swigForEachHandedOut(java.util.function.Consumer<Object> action) {
    kestrix.SwigHandedOut handedOut = swigHandedOutSoFar();
    if (handedOut != null)
      handedOut.forEach(action);
  }

  /** Hands what this object gave that points at `address`, and Java still reaches, to `action`. */
  void swigForEachHandedOutAt(long address, java.util.function.Consumer<Object> action) {
    kestrix.SwigHandedOut handedOut = swigHandedOutSoFar();
    if (handedOut != null)
      handedOut.forEachAt(address, action);
  }

  /** Forgets what this object gave, as its C++ object's parts have been replaced. */
  void swigForgetGiven() {
    swigForgetHandedOutBut(new long[0]);
  }

  /** Forgets what this object gave under `key`. */
  void swigForgetHandedOut(int key) {
    kestrix.SwigHandedOut handedOut = swigHandedOutSoFar();
    if (handedOut != null)
      handedOut.forgetKey(key);
  }

  /**
   * Forgets what this object gave under `key` that points anywhere but at the `count` addresses
   * that `addressOf` gives for 0, 1, ...: those of a list after it has lost some.
   */
  void swigForgetHandedOutBut(int key, int count, java.util.function.IntToLongFunction addressOf) {
    kestrix.SwigHandedOut handedOut = swigHandedOutSoFar();
    if (handedOut == null)
      return;
    long[] kept = new long[Math.max(count, 0)];
    for (int n = 0; n < kept.length; ++n)
      kept[n] = addressOf.applyAsLong(n);
    handedOut.forgetKeyBut(key, kept);
  }

  /** The C++ object is gone: this object, and what it gave by pointer, throw from now on. */
  void swigForget() {
    kestrix.SwigHandedOut handedOut;
    synchronized (this) {
      handedOut = swigHandedOut;
      swigHandedOut = null;
    }
    if (handedOut != null)
      handedOut.forgetAllBut(new long[0]);
    delete();
  }
%}

// A derived class registers its own deleter in the same way.
%typemap(javabody_derived) SWIGTYPE %{
  private transient long swigCPtr;

  protected $javaclassname(long cPtr, boolean cMemoryOwn) {
    super($imclassname.$javaclazznameSWIGUpcast(cPtr), cMemoryOwn);
    swigCPtr = cPtr;
    if (cMemoryOwn && cPtr != 0 && getClass() == $javaclassname.class)
      swigCleanWith(cPtr, $javaclassname::swigDelete);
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
// outruns. kestrix.SwigOwned tracks only the objects that Java owns or that refer into one, and
// delete() takes them off its list.
%typemap(javafinalize) SWIGTYPE ""
%typemap(javadestruct, methodname="delete", methodmodifiers="public synchronized", parameters="") SWIGTYPE %{{
    if (swigCPtr != 0) {
      swigFreeOwned();
      swigCPtr = 0;
    }
  }

  /** Deletes the C++ object of this class at `swigCPtr`; kestrix.SwigOwned calls it once. */
  private static void swigDelete(long swigCPtr) {
    $jnicall;
  }
%}
%typemap(javadestruct_derived, methodname="delete", methodmodifiers="public synchronized", parameters="") SWIGTYPE %{{
    if (swigCPtr != 0) {
      swigFreeOwned();
      swigCPtr = 0;
    }
    super.delete();
  }

  private static void swigDelete(long swigCPtr) {
    $jnicall;
  }
%}

// A pointer or reference that a member gives keeps the object whose member it is. What an object
// gives that a member of its owner may free (see "Pointers that their owner frees" below) goes
// with it, and so does what that gives in turn.
%typemap(javaout) SWIGTYPE *, SWIGTYPE & {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $javaclassname answer = new $javaclassname(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    if (swigIsHandedOut && !$owner) {
      answer.swigIsHandedOut = true;
      swigNoteHandedOut(answer, cPtr, 0, entry -> (($javaclassname) entry).swigForget());
    }
    return answer;
  }

// The same for a pointer that a container of pointers gives by reference: the element keeps the
// container, which keeps what it points to.
%typemap(javaout) SWIGTYPE *const& {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $*javaclassname answer = new $*javaclassname(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    return answer;
  }

// A body that a handle gives (zv_xic::body, zv_ms1quant_match::getBody) lives while a handle
// shares it, and a change of the handle (an assignment, defaultValues) may free the body that it
// had. So the body keeps a handle of its own on it, as well as the handle that gave it, which
// keeps what the body points to; a new class that gives a body fails the Java compilation until
// it is listed below.
%typemap(javaout) SWIGTYPE *body, SWIGTYPE &body, SWIGTYPE *getBody, SWIGTYPE &getBody {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $javaclassname answer = new $javaclassname(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    var share = swigShareBody();
    answer.swigKeep(share, share.swigOwned);
    return answer;
  }
%define %shares_its_body(CLASS)
%typemap(javacode) CLASS %{
  /** A new handle on the body of this one. */
  $javaclassname swigShareBody() {
    return new $javaclassname(this);
  }
%}
%enddef
%shares_its_body(zentavo::zv_fitexy_result)
%shares_its_body(zentavo::zv_ms1quant_average_results)
%shares_its_body(zentavo::zv_ms1quant_charge_state)
%shares_its_body(zentavo::zv_ms1quant_match)
%shares_its_body(zentavo::zv_ms1quant_match_component)
%shares_its_body(zentavo::zv_ms1quant_match_range)
%shares_its_body(zentavo::zv_ms1quant_match_ratio)
%shares_its_body(zentavo::zv_ms1quant_peptide_status)
%shares_its_body(zentavo::zv_ms1quant_time_align)
%shares_its_body(zentavo::zv_ms1quant_time_align_limits)
%shares_its_body(zentavo::zv_xic)

// So does a copy that it gives, unless values.i lists it as self-contained: a match copied from a
// summary reads the summary, an iterator its container.
%typemap(javaout) SWIGTYPE {
    $javaclassname answer = new $javaclassname($jnicall, true);
    answer.swigKeep(this, swigOwned);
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
    swigKeep(resfile, zv_vorlexresfilebase.swigOwnedOf(resfile));
  }
%typemap(javaconstruct) zentavo::zv_inputquery {
    this($imcall, true);
    swigKeep(resultsFile, zv_vorlexresfilebase.swigOwnedOf(resultsFile));
  }
%typemap(javaconstruct) zentavo::zv_vxq2dat28 {
    this($imcall, true);
    swigKeep(resultsFile, zv_vorlexresfilebase.swigOwnedOf(resultsFile));
  }
// Where a class's constructors differ in what they keep (a mass calculator keeps its results
// file or its summary, or nothing), each kept argument is handed to the module class while the
// constructor's arguments are evaluated, and the new object takes what was handed. The list is
// emptied first (Java evaluates `+` from the left), so a constructor that failed before leaves
// nothing behind.
%pragma(java) modulecode=%{
  /**
   * What Java knows of one C++ object: the object that Java owns and frees, and what it keeps
   * alive until then; or, for a proxy that owns nothing, only the objects that it refers into.
   *
   * Each object that Java owns counts the live objects that refer into it, whether they own
   * their C++ objects (counted until those are freed) or not (counted until they are
   * collected). A delete() while that count is above 0 only marks the object: the last keeper to
   * go frees it, so that no sequence of calls reaches a freed object.
   *
   * It is the phantom reference to its proxy, through which the collector reports the proxy
   * unreachable, so that a proxy costs Java one object more; a list holds the references until
   * they are done with, and one thread frees the C++ objects of those that the collector reports,
   * helped by each thread that makes new ones.
   */
  static final class SwigOwned extends java.lang.ref.PhantomReference<Object> {
    // Also where the collector puts the notes of a SwigHandedOut, which are let go in the same way.
    static final java.lang.ref.ReferenceQueue<Object> unreachable =
        new java.lang.ref.ReferenceQueue<>();
    // The references not yet done with, in a ring through this one.
    private static final SwigOwned all = new SwigOwned();

    static {
      Thread freer = new Thread(SwigOwned::freeUnreachable, "kestrix objects freed by the collector");
      freer.setDaemon(true);
      freer.start();
    }

    private SwigOwned previous = this;
    private SwigOwned next = this;
    private final java.util.function.LongConsumer deleter;
    private long pointer;
    // Held until the C++ object is freed (or, for one that owns nothing, until it is collected).
    private Object kept;
    private int keepers;
    private boolean freeAsked;
    private boolean isDone;
    // The same for the one target that a member replaces (swigKeepInstead).
    private Object replaceable;
    private SwigOwned replaceableCounted;
    // What this object counts as a keeper of: one, or more in `counted`.
    private SwigOwned countedFirst;
    private SwigOwned[] counted;
    private int numCounted;

    private SwigOwned() {
      super(null, null);
      deleter = null;
    }

    private SwigOwned(Object proxy, long pointer, java.util.function.LongConsumer deleter) {
      super(proxy, unreachable);
      this.pointer = pointer;
      this.deleter = deleter;
      synchronized (all) {
        previous = all;
        next = all.next;
        all.next.previous = this;
        all.next = this;
      }
    }

    /** The C++ object at `pointer`, which `deleter` deletes once `proxy` is unreachable. */
    static SwigOwned owning(Object proxy, long pointer, java.util.function.LongConsumer deleter) {
      freeSomeUnreachable();
      return new SwigOwned(proxy, pointer, deleter);
    }

    /** A proxy that owns nothing but refers into objects that Java owns. */
    static SwigOwned view(Object proxy) {
      freeSomeUnreachable();
      return new SwigOwned(proxy, 0, null);
    }

    // Each record or note made frees this many of those that the collector has reported, if it
    // has: a loop that gives proxies faster than the collector's thread frees them would
    // otherwise fill the heap with records that wait, until it fails for want of memory. Making
    // one adds at most two (its own, and the note of a pointer that its owner may free).
    private static final int kFreedPerMade = 3;

    /** Frees a few of those that the collector has reported, on the thread that makes more. */
    static void freeSomeUnreachable() {
      for (int n = 0; n < kFreedPerMade; ++n) {
        java.lang.ref.Reference<?> gone = unreachable.poll();
        if (gone == null)
          return;
        try {
          free(gone);
        } catch (Exception ignored) {
          // As on the collector's thread.
        }
      }
    }

    private static void free(java.lang.ref.Reference<?> gone) {
      if (gone instanceof SwigOwned owned)
        owned.clean();
      else
        ((SwigHandedOut.Entry) gone).letGo();
    }

    private static void freeUnreachable() {
      while (true) {
        try {
          free(unreachable.remove());
        } catch (Throwable ignored) {
          // A deleter that throws leaves the others to be freed.
        }
      }
    }

    /** Whether `owned` is a C++ object that Java owns and has not freed. */
    static boolean isCountable(SwigOwned owned) {
      if (owned == null || owned.deleter == null)
        return false;
      synchronized (owned) {
        return owned.pointer != 0;
      }
    }

    /** Holds `kept` from now on, and counts this object as a keeper of `other`. */
    void keep(Object kept, SwigOwned other) {
      boolean counts = other != null && other != this && other.addKeeper();
      synchronized (this) {
        if (!isDone) {
          this.kept = kept;
          if (counts) {
            if (countedFirst == null) {
              countedFirst = other;
            } else {
              if (counted == null || numCounted == counted.length)
                counted = java.util.Arrays.copyOf(counted == null ? new SwigOwned[0] : counted,
                    Math.max(2, 2 * numCounted));
              counted[numCounted++] = other;
            }
            return;
          }
        }
      }
      if (counts)
        other.removeKeeper();
    }

    /** Holds `kept` in place of the last one so held, and counts itself a keeper of `other`. */
    void keepInstead(Object kept, SwigOwned other) {
      boolean counts = other != null && other != this && other.addKeeper();
      SwigOwned released = counts ? other : null;
      synchronized (this) {
        if (!isDone) {
          replaceable = kept;
          released = replaceableCounted;
          replaceableCounted = counts ? other : null;
        }
      }
      if (released != null)
        released.removeKeeper();
    }

    private synchronized boolean addKeeper() {
      if (deleter == null || pointer == 0)
        return false;
      ++keepers;
      return true;
    }

    private void removeKeeper() {
      boolean freeNow;
      synchronized (this) {
        freeNow = --keepers == 0 && freeAsked;
      }
      if (freeNow)
        clean();
    }

    /** delete(): frees the C++ object now, or when its last keeper goes. */
    void free() {
      synchronized (this) {
        if (keepers > 0) {
          freeAsked = true;
          return;
        }
      }
      clean();
    }

    /** The C++ object now belongs to C++, which frees it; what it keeps stays kept. */
    synchronized void giveAway() {
      pointer = 0;
    }

    /**
     * Once, when the proxy is unreachable or the object is freed: deletes the C++ object unless
     * it was given away, and lets go of what it kept and counted.
     */
    private void clean() {
      long freed;
      SwigOwned replaced;
      SwigOwned first;
      SwigOwned[] others;
      int count;
      synchronized (this) {
        if (isDone)
          return;
        isDone = true;
        freed = pointer;
        pointer = 0;
        kept = null;
        replaceable = null;
        replaced = replaceableCounted;
        replaceableCounted = null;
        first = countedFirst;
        others = counted;
        count = numCounted;
        countedFirst = null;
        counted = null;
        numCounted = 0;
      }
      clear();
      synchronized (all) {
        previous.next = next;
        next.previous = previous;
        previous = next = this;
      }
      if (freed != 0)
        deleter.accept(freed);
      if (replaced != null)
        replaced.removeKeeper();
      if (first != null)
        first.removeKeeper();
      for (int n = 0; n < count; ++n)
        others[n].removeKeeper();
    }
  }

  /**
   * The objects that one object gave by pointer into what it holds, where a member of its own may
   * free what they point to: a hit of a summary, which freeHit frees, or an entry of a
   * configuration file, which deleting it frees. Such a member forgets those that it freed, so
   * that their members throw as a deleted object's do, rather than read freed memory.
   *
   * Each is held by a weak reference, filed under a key (the number of a hit), and let go of once
   * collected, by the thread that frees what the collector found (SwigOwned): an owner that gave
   * a million and then rests would otherwise hold their notes until it gives one more.
   */
  static final class SwigHandedOut {
    static final class Entry extends java.lang.ref.WeakReference<Object> {
      final SwigHandedOut registry;
      final long address;
      final int key;
      final java.util.function.Consumer<Object> forget;

      Entry(Object proxy, SwigHandedOut registry, long address, int key,
            java.util.function.Consumer<Object> forget) {
        super(proxy, SwigOwned.unreachable);
        this.registry = registry;
        this.address = address;
        this.key = key;
        this.forget = forget;
      }

      /** The proxy has been collected. */
      void letGo() {
        synchronized (registry) {
          registry.remove(this);
        }
      }
    }

    private final java.util.HashMap<Integer, java.util.HashSet<Entry>> byKey = new java.util.HashMap<>();

    synchronized void note(Object proxy, long address, int key,
                           java.util.function.Consumer<Object> forget) {
      byKey.computeIfAbsent(key, unused -> new java.util.HashSet<>())
          .add(new Entry(proxy, this, address, key, forget));
    }

    private void remove(Entry entry) {
      java.util.HashSet<Entry> entries = byKey.get(entry.key);
      if (entries != null && entries.remove(entry) && entries.isEmpty())
        byKey.remove(entry.key);
    }

    /** Forgets those filed under `key`. */
    void forgetKey(int key) {
      java.util.HashSet<Entry> entries;
      synchronized (this) {
        entries = byKey.remove(key);
      }
      if (entries != null)
        forget(entries);
    }

    /** Forgets those filed under `key` that point anywhere but at the addresses `kept`. */
    void forgetKeyBut(int key, long[] kept) {
      java.util.HashSet<Long> keptAddresses = new java.util.HashSet<>();
      for (long address : kept)
        keptAddresses.add(address);
      java.util.ArrayList<Entry> gone = new java.util.ArrayList<>();
      synchronized (this) {
        java.util.HashSet<Entry> entries = byKey.get(key);
        if (entries == null)
          return;
        for (Entry entry : entries) {
          if (!keptAddresses.contains(entry.address))
            gone.add(entry);
        }
        for (Entry entry : gone)
          remove(entry);
      }
      forget(gone);
    }

    /** Forgets those that point anywhere but at the addresses `kept`. */
    void forgetAllBut(long[] kept) {
      java.util.HashSet<Long> keptAddresses = new java.util.HashSet<>();
      for (long address : kept)
        keptAddresses.add(address);
      java.util.ArrayList<Entry> gone = new java.util.ArrayList<>();
      synchronized (this) {
        for (java.util.HashSet<Entry> entries : byKey.values()) {
          for (Entry entry : entries) {
            if (!keptAddresses.contains(entry.address))
              gone.add(entry);
          }
        }
        for (Entry entry : gone)
          remove(entry);
      }
      forget(gone);
    }

    /** Hands each of those still reachable to `action`. */
    void forEach(java.util.function.Consumer<Object> action) {
      forEachAt(null, action);
    }

    /** Hands each of those still reachable that point at `address` (any, for null) to `action`. */
    void forEachAt(Long address, java.util.function.Consumer<Object> action) {
      java.util.ArrayList<Object> reachable = new java.util.ArrayList<>();
      synchronized (this) {
        for (java.util.HashSet<Entry> entries : byKey.values()) {
          for (Entry entry : entries) {
            Object proxy = entry.get();
            if (proxy != null && (address == null || entry.address == address))
              reachable.add(proxy);
          }
        }
      }
      for (Object proxy : reachable)
        action.accept(proxy);
    }

    // Outside the lock: forgetting an object forgets what it gave in turn.
    private static void forget(java.util.Collection<Entry> entries) {
      for (Entry entry : entries) {
        Object proxy = entry.get();
        if (proxy != null)
          entry.forget.accept(proxy);
      }
    }
  }

  private static final ThreadLocal<java.util.ArrayList<Object>> swigHanded =
      ThreadLocal.withInitial(java.util.ArrayList::new);

  private static final Object[] kNothingHanded = {};

  static long swigStartHanding() {
    swigHanded.get().clear();
    return 0;
  }

  /** Hands an argument, with what Java knows of its C++ object, to the object being made. */
  static <T> T swigHand(T argument, SwigOwned owned) {
    if (argument != null) {
      java.util.ArrayList<Object> handed = swigHanded.get();
      handed.add(argument);
      handed.add(owned);
    }
    return argument;
  }

  /** What was handed since swigStartHanding, as pairs of argument and SwigOwned. */
  static Object[] swigTakeHanded() {
    java.util.ArrayList<Object> handed = swigHanded.get();
    if (handed.isEmpty())
      return kNothingHanded;
    Object[] taken = handed.toArray();
    handed.clear();
    return taken;
  }

  // What C++ keeps until a member lets it go, which no Java object of the caller's need hold:
  // a registered logger, a message catalogue. Each is counted by the address of its C++ object,
  // for it may be registered with several monitors, and while it is registered a delete() of it
  // waits.
  private static final java.util.HashMap<Long, Registered> swigRegistered = new java.util.HashMap<>();

  private static final class Registered {
    final Object object;
    final SwigOwned owned;
    int count = 1;

    Registered(Object object, SwigOwned owned) {
      this.object = object;
      this.owned = owned;
    }
  }

  static void swigRegister(long address, Object object, SwigOwned owned) {
    synchronized (swigRegistered) {
      Registered entry = swigRegistered.get(address);
      if (entry != null) {
        ++entry.count;
        return;
      }
      swigRegistered.put(address,
          new Registered(object, owned != null && owned.addKeeper() ? owned : null));
    }
  }

  static void swigUnregister(long address) {
    Registered gone = null;
    synchronized (swigRegistered) {
      Registered entry = swigRegistered.get(address);
      if (entry != null && --entry.count == 0)
        gone = swigRegistered.remove(address);
    }
    if (gone != null && gone.owned != null)
      gone.owned.removeKeeper();
  }
%}
// The classes whose constructors keep what headers.i hands them.
%typemap(javaconstruct) zentavo::zv_aahelper, zentavo::zv_quant_helper, zentavo::zv_http_client_search,
    zentavo::zv_peptide, zentavo::zv_protein, zentavo::zv_http_helper_progress,
    zentavo::zv_ms2quantitation, zentavo::zv_ms1quantitation, zentavo::zv_imputation,
    zentavo::zv_unigene_dat, zentavo::zv_vorlexresfile_dat, zentavo::zv_vorlexresfile_vxq,
    zentavo::zv_ms1quant_match_body {
    this(kestrix.swigStartHanding() + $imcall, true);
    swigKeepHanded();
  }
// A stored hit keeps its owner in the place that setOwner replaces.
%typemap(javaconstruct) zentavo::zv_ms1quant_hit_body {
    this($imcall, true);
    swigKeepInstead(quantitation, zv_ms1quantitation.swigOwnedOf(quantitation));
  }
// An argument of such a constructor (and of an assignment, which takes what it copies); headers.i
// sets these around the one header that they are for and clears them after it.
%define %hand_to_new_object(TYPE)
%typemap(javain) TYPE "$javaclassname.getCPtr(kestrix.swigHand($javainput, $javaclassname.swigOwnedOf($javainput)))"
%enddef
// An assignment keeps what it copies, as a copy does.
%define %assignment_keeps(CLASS)
%typemap(javaout) CLASS& operator= {
    long cPtr = kestrix.swigStartHanding() + $jnicall;
    swigKeepHanded();
    $javaclassname answer = new $javaclassname(cPtr, false);
    answer.swigKeep(this, swigOwned);
    return answer;
  }
%enddef
// A static member that opens an object over its arguments: what they hand over, the object keeps.
%define %opened_keeps(CLASS, FUNCTION)
%typemap(javaout) std::unique_ptr<CLASS> FUNCTION {
    long cPtr = kestrix.swigStartHanding() + $jnicall;
    if (cPtr == 0)
      return null;
    $typemap(jstype, CLASS) answer = new $typemap(jstype, CLASS)(cPtr, true);
    answer.swigKeepHanded();
    return answer;
  }
%enddef
// A member that takes an object to keep: copyFrom, a progress node given a subtask it does not
// own, a field that points into another object.
%define %member_keeps(TYPE)
%typemap(javain, post="      swigKeep($javainput, $javaclassname.swigOwnedOf($javainput));") TYPE "$javaclassname.getCPtr($javainput)"
%enddef
// An error list that forwards to another keeps it until it forwards elsewhere, or nowhere.
%typemap(javain, post="      swigKeepInstead($javainput, $javaclassname.swigOwnedOf($javainput));") zentavo::zv_errs* parent "$javaclassname.getCPtr($javainput)"
// A logger stays registered until it is removed, with whatever monitor shares the registration;
// the handler number is all a caller need keep.
%typemap(javaout) int addLogEventsHandler {
    int handler = $jnicall;
    if (handler != -1)
      kestrix.swigRegister(zv_logger.getCPtr(logger), logger, zv_logger.swigOwnedOf(logger));
    return handler;
  }
%typemap(javaout) bool removeLogEventsHandler {
    long logger = zv_logger.getCPtr(getLogEventsHandler(handlerId));
    boolean removed = $jnicall;
    if (removed && logger != 0)
      kestrix.swigUnregister(logger);
    return removed;
  }
// A message catalogue stays in place until the process ends. Java makes its entries one at a
// time, so a catalogue from Java holds one: a larger count would read past it.
%typemap(javain, pre="    if ($javainput < 0 || $javainput > 1)\n      throw new IllegalArgumentException(\"a catalogue made in Java holds one entry, not \" + $javainput);") std::size_t numEntries "$javainput"
%typemap(javain, post="      kestrix.swigRegister($javaclassname.getCPtr($javainput), $javainput, $javaclassname.swigOwnedOf($javainput));") const zentavo::zv_log::msg_catalog_t* catalog "$javaclassname.getCPtr($javainput)"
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

// Every pointer or reference that a public class holds, and what keeps its target alive for Java;
// check-complete fails on one that is not listed here.
// member zentavo::zv_connection_settings::proxy_type_string::key: the library's own table, read only
// member zentavo::zv_connection_settings::proxy_type_string::text: the same
// member zentavo::zv_errs::children_: a parent that ends unhooks its children first
// member zentavo::zv_errs::parent_: the `parent` argument above keeps the parent, until the next call
// member zentavo::zv_handle::body_: the handle's own, shared by its copies
// member zentavo::zv_http_client_search::session_: its constructor and submitSearch keep the session (headers.i)
// member zentavo::zv_http_helper::scopeTracker_: the library's own, set only during a transfer
// member zentavo::zv_imputation::method_: the constructors keep the method
// member zentavo::zv_imputation::ms1Quantitation_: the constructor keeps the quantitation
// member zentavo::zv_imputation::ms2Quantitation_: the same
// member zentavo::zv_imputation::peptideSummary_: the quantitation's summary, which the quantitation keeps
// member zentavo::zv_imputation::quantMethod_: the quantitation's own method
// member zentavo::zv_imputation::quantitation_: one of the two quantitations
// member zentavo::zv_indexed::order_: into the object's own elements
// member zentavo::zv_log::msg_catalog_t::text: read only in Java
// member zentavo::zv_ms1quant_hit_body::owner: the constructor keeps the quantitation, until setOwner keeps another
// member zentavo::zv_ms1quant_hit_body::protein: setProtein keeps the protein; the library sets the owner's summary's
// member zentavo::zv_ms1quant_match_body::quantitation: the constructors, the assignment and setQuantitation keep it; the library sets the one that holds the match, which a match that it gives keeps
// member zentavo::zv_ms1quantitation::DetailsRead::match: into the object's own matches
// member zentavo::zv_ms1quantitation::KeyIndex::keys: into the object's own tables
// member zentavo::zv_ms1quantitation::KeyIndex::set: the same
// member zentavo::zv_ms1quantitation::LastGroup::keys: the same
// member zentavo::zv_ms1quantitation::LastGroup::text: the same
// member zentavo::zv_ms1quantitation::groupOrder: the same
// member zentavo::zv_ms1quantitation::lastProteinKeys_: the same
// member zentavo::zv_ms1quantitation::matchOrder_: the same
// member zentavo::zv_ms1quantitation::summary_: the constructor and the open functions keep the summary
// member zentavo::zv_ms2quantitation::summary_: the constructors keep the summary
// member zentavo::zv_progress_info::Subtask::node: addSubtask keeps a node that the caller owns (headers.i)
// member zentavo::zv_qres_groups::groupHits_: nothing fills it
// member zentavo::zv_qres_grouphit::statuses_: nothing fills it
// member zentavo::zv_quant_helper::method_: the constructor keeps the method (headers.i)
// member zentavo::zv_quant_helper::summary_: the constructor keeps the summary (headers.i)
// member zentavo::zv_quant_helper::umod_: the constructor keeps the modifications (headers.i)
// member zentavo::zv_unigene::clustersByAccession_: into the object's own entries
// member zentavo::zv_unigene::resultsFile_: the constructor of zv_unigene_dat keeps the results file
// member zentavo::zv_unigene_dat::entriesById_: into the object's own entries
// member zentavo::zv_unigene_dat::errors_: the results file's error list, kept with the file
// member zentavo::zv_vorlexresfilebase::progress_: createResfile and the constructors keep the progress node
// member zentavo::zv_vorlexresfilebase::summaryProgress_: a subtask of the progress node

// Pointers that their owner frees. A hit's proteins go with freeHit, and an entry of a
// configuration file with the members that delete it: each owner notes what it gives by pointer
// (kestrix.SwigHandedOut) and, once such a member has run, forgets what that freed, so that a
// Java object left pointing there throws as a deleted one does.

// The proteins of a summary, filed by their hit, and those that its matches and quantitations
// give.
%typemap(javaout) zentavo::zv_protein* getHit, zentavo::zv_protein* getNextSimilarProtein,
    zentavo::zv_protein* getNextSimilarProteinOf, zentavo::zv_protein* getNextFamilyProtein,
    zentavo::zv_protein* getNextSubsetProtein, zentavo::zv_protein* getNextSubsetProteinOf,
    const zentavo::zv_protein* getProtein, const zentavo::zv_protein* getComponentProtein {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    zv_protein answer = new zv_protein(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    zv_vorlexresults.swigNoteProteinOf(this, answer);
    return answer;
  }
%typemap(javaout) void freeHit {
    $jnicall;
    swigForgetHandedOut(hit);
  }
%typemap(javacode) zentavo::zv_vorlexresults %{
  /** Notes a protein of this summary, which freeHit of its hit frees. */
  void swigNoteProtein(zv_protein protein) {
    protein.swigIsHandedOut = true;
    swigNoteHandedOut(protein, zv_protein.getCPtr(protein), protein.getHitNumber(),
        entry -> ((zv_protein) entry).swigForget());
  }

  /** Notes a protein that `giver` gave with the summary that `giver` refers into, if any. */
  static void swigNoteProteinOf(Object giver, zv_protein protein) {
    zv_vorlexresults summary = swigSummaryIn(giver);
    if (summary != null)
      summary.swigNoteProtein(protein);
  }

  /**
   * The summary that `kept` is or refers into: a match, a protein or a quantitation of it, or
   * what was copied from one of those.
   */
  private static zv_vorlexresults swigSummaryIn(Object kept) {
    if (kept instanceof zv_vorlexresults summary)
      return summary;
    if (kept instanceof Object[] several) {
      for (Object each : several) {
        zv_vorlexresults summary = swigSummaryIn(each);
        if (summary != null)
          return summary;
      }
      return null;
    }
    Object further = null;
    if (kept instanceof zv_protein protein)
      further = protein.swigKept();
    else if (kept instanceof zv_peptide match)
      further = match.swigKept();
    else if (kept instanceof zv_ms1quantitation quantitation)
      further = quantitation.swigKept();
    else if (kept instanceof zv_ms1quant_match match)
      further = match.swigKept();
    else if (kept instanceof zv_ms1quant_match_body body)
      further = body.swigKept();
    return further == null ? null : swigSummaryIn(further);
  }
%}

// The entries of a configuration file. The members that delete entries only free them, and
// copyFrom makes the new entries before it frees the old (or does nothing, given nothing or the
// file itself), so an entry that the file holds after the call is one that it held before. The
// owner's swigForgetDeletedEntries looks for them: holds_entries writes it for a file of one
// list.
%define %gives_entries(ENTRY, BY_NUMBER, BY_NAME)
%typemap(javaout) const ENTRY* BY_NUMBER, const ENTRY* BY_NAME {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $javaclassname answer = new $javaclassname(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    answer.swigIsHandedOut = true;
    swigNoteHandedOut(answer, cPtr, 0, entry -> (($javaclassname) entry).swigForget());
    return answer;
  }
%enddef
%define %deletes_entries(DELETE_BY_NUMBER, DELETE_BY_NAME)
%typemap(javaout) bool DELETE_BY_NUMBER, bool DELETE_BY_NAME {
    boolean deleted = $jnicall;
    if (deleted)
      swigForgetDeletedEntries();
    return deleted;
  }
%enddef
%define %holds_entries(OWNER, COUNT, JNI_BY_NUMBER)
%typemap(javacode) OWNER %{
  /** Forgets the entries given out that this file no longer holds. */
  private void swigForgetDeletedEntries() {
    long[] held = new long[COUNT()];
    for (int n = 0; n < held.length; ++n)
      held[n] = kestrixJNI.JNI_BY_NUMBER(swigCPtr, this, n);
    swigForgetHandedOutBut(held);
  }
%}
%enddef
// An update copies over an entry of an XML configuration file, whose own lists are replaced: what
// the entry gave goes.
%define %updates_entries(ENTRY_JAVA, BY_NUMBER, BY_NAME, UPDATE_BY_NUMBER, UPDATE_BY_NAME)
%typemap(javaout) bool UPDATE_BY_NUMBER {
    long target = ENTRY_JAVA.getCPtr(BY_NUMBER(index));
    boolean updated = $jnicall;
    if (updated && target != 0)
      swigForEachHandedOutAt(target, entry -> {
        if (entry instanceof ENTRY_JAVA given)
          given.swigForgetGiven();
      });
    return updated;
  }
%typemap(javaout) bool UPDATE_BY_NAME {
    long target = ENTRY_JAVA.getCPtr(BY_NAME(name));
    boolean updated = $jnicall;
    if (updated && target != 0)
      swigForEachHandedOutAt(target, entry -> {
        if (entry instanceof ENTRY_JAVA given)
          given.swigForgetGiven();
      });
    return updated;
  }
%enddef
// The other members that free entries, for the headers that deletes_entries is for; headers.i
// sets them around those headers and clears them after.
%define %frees_entries(MEMBER)
%typemap(javaout) void MEMBER {
    $jnicall;
    swigForgetDeletedEntries();
  }
%enddef
// A member that frees every entry and then reads or makes new ones, which may come to lie where
// the old ones lay.
%define %replaces_entries(MEMBER)
%typemap(javaout) void MEMBER {
    $jnicall;
    swigForgetHandedOutBut(new long[0]);
  }
%enddef
// The same for a copy from another object, which frees every entry first.
%define %copy_replaces_entries(SOURCE)
%typemap(javain, post="      if ($javainput != null && $javainput != this)\n        swigForgetHandedOutBut(new long[0]);") SOURCE "$javaclassname.getCPtr($javainput)"
%enddef

// The sites of a modification's visibility lie in a list that moves when it grows, as asking
// for a site that it lacks, or for a Unimod specificity's, makes it grow. A site given before
// such a member, or before its helper applies a configuration, throws once it has moved;
// headers.i sets these around the two headers.
%define %sites_move_as_they_grow
%typemap(javaout) zentavo::zv_spec_visibility& getSpecVisibility {
    long cPtr = $jnicall;
    swigForgetMovedSites();
    zv_spec_visibility answer = new zv_spec_visibility(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    answer.swigIsHandedOut = true;
    swigNoteHandedOut(answer, cPtr, 0, entry -> ((zv_spec_visibility) entry).swigForget());
    return answer;
  }
%typemap(javaout) void setNumberOfSpecs, void applyVisibilities {
    try {
      $jnicall;
    } finally {
      swigForgetMovedSites();
    }
  }
%typemap(javaout) bool updateVisibilities {
    try {
      return $jnicall;
    } finally {
      swigForgetMovedSites();
    }
  }
%typemap(javacode) zentavo::zv_mod_visibility %{
  /** Forgets the sites given out that no longer lie where they were. */
  void swigForgetMovedSites() {
    long[] held = new long[getNumberOfSpecs() + 1];
    // The last is the spare site, which never moves.
    for (int n = 0; n < held.length; ++n)
      held[n] = kestrixJNI.zv_mod_visibility_getSpecVisibility__SWIG_0(swigCPtr, this, n);
    swigForgetHandedOutBut(held);
  }
%}
%typemap(javaout) zentavo::zv_mod_visibility* getModVisibility {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    zv_mod_visibility answer = new zv_mod_visibility(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    swigNoteHandedOut(answer, cPtr, 0, entry -> ((zv_mod_visibility) entry).swigForget());
    return answer;
  }
%typemap(javaout) void setVisibilities {
    try {
      $jnicall;
    } finally {
      swigForEachHandedOut(entry -> ((zv_mod_visibility) entry).swigForgetMovedSites());
    }
  }
%typemap(javaout) bool saveToFile, bool saveToGroupFiles {
    try {
      return $jnicall;
    } finally {
      swigForEachHandedOut(entry -> ((zv_mod_visibility) entry).swigForgetMovedSites());
    }
  }
%enddef

// The lists and optional children of an object of the XML configuration model (a Unimod
// modification's specificities, a crosslinking method's linkers, a quantitation component's
// isotopes, a method's quality settings). An entry keeps its address while its list changes, but
// deleting or clearing frees it, and dropping an optional child, or setting another, frees the
// one held or builds the new one in its place; an update copies over an entry, whose own lists
// are replaced. Each getter files what it gives under its own name, and such a member forgets,
// after the call, what it freed (and what a replaced child gave). headers.i sets these around the
// headers that they are for and clears them after.
%define %gives_children(GETTER, LIST)
%typemap(javaout) SWIGTYPE* GETTER, SWIGTYPE& GETTER {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    $javaclassname answer = new $javaclassname(cPtr, $owner);
    answer.swigKeep(this, swigOwned);
    answer.swigIsHandedOut = true;
    swigNoteHandedOut(answer, cPtr, #LIST.hashCode(),
        entry -> (($javaclassname) entry).swigForget());
    return answer;
  }
%enddef
%define %child_list(OWNER, ENTRY_JAVA, GET, COUNT, UPDATE, DELETE, CLEAR)
%child_list_overloaded(OWNER, ENTRY_JAVA, GET, OWNER ## _ ## GET, COUNT, UPDATE, DELETE, CLEAR)
%enddef
// The same where the getter's name is overloaded, which gives its JNI function another name.
%define %child_list_overloaded(OWNER, ENTRY_JAVA, GET, JNI_GET, COUNT, UPDATE, DELETE, CLEAR)
%gives_children(GET, GET)
%typemap(javaout) bool DELETE {
    boolean deleted = $jnicall;
    if (deleted)
      swigForgetHandedOutBut(#GET.hashCode(), COUNT(),
          n -> kestrixJNI.JNI_GET(swigCPtr, this, n));
    return deleted;
  }
%typemap(javaout) void CLEAR {
    $jnicall;
    swigForgetHandedOut(#GET.hashCode());
  }
%typemap(javaout) bool UPDATE {
    long swigTarget = kestrixJNI.JNI_GET(swigCPtr, this, index);
    boolean updated = $jnicall;
    if (updated && swigTarget != 0)
      swigForEachHandedOutAt(swigTarget, swigEntry -> {
        if (swigEntry instanceof ENTRY_JAVA swigGiven)
          swigGiven.swigForgetGiven();
      });
    return updated;
  }
%enddef
%define %clear_child_list(GET, UPDATE, DELETE, CLEAR)
%clear SWIGTYPE* GET;
%clear bool UPDATE, bool DELETE, void CLEAR;
%enddef
// A list whose entries are also found by name: that getter, update and delete act on the same list.
%define %child_list_by_name(OWNER, ENTRY_JAVA, GET, COUNT, BY_NAME, UPDATE, DELETE)
%gives_children(BY_NAME, GET)
%typemap(javaout) bool DELETE {
    boolean deleted = $jnicall;
    if (deleted)
      swigForgetHandedOutBut(#GET.hashCode(), COUNT(),
          n -> kestrixJNI.OWNER ## _ ## GET(swigCPtr, this, n));
    return deleted;
  }
%typemap(javaout) bool UPDATE {
    long swigTarget = kestrixJNI.OWNER ## _ ## BY_NAME(swigCPtr, this, name);
    boolean updated = $jnicall;
    if (updated && swigTarget != 0)
      swigForEachHandedOutAt(swigTarget, swigEntry -> {
        if (swigEntry instanceof ENTRY_JAVA swigGiven)
          swigGiven.swigForgetGiven();
      });
    return updated;
  }
%enddef
%define %clear_child_list_by_name(GET_BY_NAME, UPDATE_BY_NAME, DELETE_BY_NAME)
%clear SWIGTYPE* GET_BY_NAME;
%clear bool UPDATE_BY_NAME, bool DELETE_BY_NAME;
%enddef
// An optional child. Setting one copies it in place of the one held, or frees that for null.
%define %optional_child(OWNER, ENTRY_JAVA, GET, SET, DROP)
%gives_children(GET, GET)
%typemap(javaout) void SET, void DROP {
    $jnicall;
    long swigNow = kestrixJNI.OWNER ## _ ## GET(swigCPtr, this);
    swigForgetHandedOutBut(#GET.hashCode(), swigNow == 0 ? 0 : 1, n -> swigNow);
    if (swigNow != 0)
      swigForEachHandedOutAt(swigNow, swigEntry -> {
        if (swigEntry instanceof ENTRY_JAVA swigGiven)
          swigGiven.swigForgetGiven();
      });
  }
%enddef
%define %clear_optional_child(GET, SET, DROP)
%clear SWIGTYPE* GET;
%clear void SET, void DROP;
%enddef
// Another member that empties a list.
%define %frees_children(GET, MEMBER)
%typemap(javaout) void MEMBER {
    $jnicall;
    swigForgetHandedOut(#GET.hashCode());
  }
%enddef
// The members that replace all that an object holds: what it gave goes. A copy from nothing or
// from the object itself (through any Java object of it) changes nothing.
%define %replaces_children
%typemap(javaout) void defaultValues {
    $jnicall;
    swigForgetGiven();
  }
%typemap(javain, post="      if ($javaclassname.getCPtr($javainput) != 0 && $javaclassname.getCPtr($javainput) != swigCPtr)\n        swigForgetGiven();") SWIGTYPE* source "$javaclassname.getCPtr($javainput)"
%typemap(javain, post="      if ($javainput != null)\n        swigForgetGiven();") SWIGTYPE* definition "$javaclassname.getCPtr($javainput)"
%enddef
%define %clear_replaces_children
%clear void defaultValues;
%clear SWIGTYPE* source, SWIGTYPE* definition;
%enddef
