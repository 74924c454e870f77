// Containers of the library's own classes; they follow the headers of their element types.

%template(VectorFragment) std::vector<zentavo::zv_fragment>;
%template(VectorGroup) std::vector<zentavo::zv_group>;
%template(VectorLinkerSite) std::vector<zentavo::zv_linker_site>;
%template(VectorPeptideQuantKey) std::vector<zentavo::zv_peptide_quant_key>;
%template(VectorPeptidePlace) std::vector<zentavo::zv_protein_match_data::PEPPOS>;
%template(VectorTaxonomyNode) std::vector<zentavo::zv_taxonomytree::TAX_TREE_NODE>;
// A list of pointers keeps what is put in it while the list lives, and a copy of the list what
// the list kept.
//
// It owns the copies that a member hands it (zv_quant_method::getLocalModifications), and shares
// them with its copies: a copy is freed once no list holds it any longer, by clear(), remove(),
// removeRange(), set() or delete(), nor any element that was read or removed from a list (each
// keeps the copy that it points to). A list that is collected lets go of them with it.
%typemap(javain, post="      swigKeep($javainput, zv_quant_localdef.swigOwnedOf($javainput));") const zentavo::zv_quant_localdef* const& x, const zentavo::zv_quant_localdef* const& val "zv_quant_localdef.getCPtr($javainput)"
%typemap(javain) const zentavo::zv_quant_localdef* const& value "zv_quant_localdef.getCPtr(kestrix.swigHand($javainput, zv_quant_localdef.swigOwnedOf($javainput)))"
%hand_to_new_object(const std::vector<const zentavo::zv_quant_localdef*>& other)
%typemap(javaconstruct) std::vector<const zentavo::zv_quant_localdef*> {
    this(kestrix.swigStartHanding() + $imcall, true);
    swigKeepHandedAndShareCopies();
  }
%typemap(javacode) std::vector<const zentavo::zv_quant_localdef*> %{
  /** A copy that lists own together, and how many of them hold it. */
  private static final class SwigHeldCopy {
    final zv_quant_localdef copy;
    int lists = 1;

    SwigHeldCopy(zv_quant_localdef copy) {
      this.copy = copy;
    }
  }

  // The copies that this list owns, by the address of their C++ objects.
  private transient java.util.HashMap<Long, SwigHeldCopy> swigCopies;

  /** Owns `copy`, which a member has just appended to the list. */
  void swigOwnCopy(zv_quant_localdef copy) {
    if (swigCopies == null)
      swigCopies = new java.util.HashMap<>();
    swigCopies.put(zv_quant_localdef.getCPtr(copy), new SwigHeldCopy(copy));
  }

  /** Keeps what the constructor's arguments handed over, and owns with `other` its copies. */
  private void swigKeepHandedAndShareCopies() {
    Object[] handed = kestrix.swigTakeHanded();
    for (int n = 0; n + 1 < handed.length; n += 2) {
      swigKeep(handed[n], (kestrix.SwigOwned) handed[n + 1]);
      if (handed[n] instanceof $javaclassname other && other.swigCopies != null) {
        for (java.util.Map.Entry<Long, SwigHeldCopy> entry : other.swigCopies.entrySet()) {
          synchronized (entry.getValue()) {
            ++entry.getValue().lists;
          }
          if (swigCopies == null)
            swigCopies = new java.util.HashMap<>();
          swigCopies.put(entry.getKey(), entry.getValue());
        }
      }
    }
  }

  /** Has `element`, read or taken from the list, keep the copy that it points to, if any. */
  private void swigKeepCopyIn(zv_quant_localdef element) {
    SwigHeldCopy held = swigCopies == null ? null : swigCopies.get(zv_quant_localdef.getCPtr(element));
    if (held != null)
      element.swigKeep(held.copy, zv_quant_localdef.swigOwnedOf(held.copy));
  }

  /** The addresses from `fromIndex` to `toIndex` (not included), or none if they are no places. */
  private long[] swigAddresses(int fromIndex, int toIndex) {
    if (swigCopies == null || swigCopies.isEmpty() || fromIndex < 0 || fromIndex > toIndex
        || toIndex > size())
      return new long[0];
    long[] addresses = new long[toIndex - fromIndex];
    for (int n = fromIndex; n < toIndex; ++n)
      addresses[n - fromIndex] = swigAddressAt(n);
    return addresses;
  }

  /** Lets go of the copies among `addresses` that the list no longer holds. */
  private void swigLetGoOf(long... addresses) {
    if (swigCopies == null || swigCopies.isEmpty())
      return;
    java.util.HashSet<Long> held = null;
    for (long address : addresses) {
      if (!swigCopies.containsKey(address))
        continue;
      if (held == null) {
        held = new java.util.HashSet<>();
        for (int n = 0, size = size(); n < size; ++n)
          held.add(swigAddressAt(n));
      }
      if (!held.contains(address))
        swigRelease(swigCopies.remove(address));
    }
  }

  /** Lets go of every copy. */
  private void swigLetGoOfCopies() {
    if (swigCopies == null)
      return;
    for (SwigHeldCopy held : swigCopies.values())
      swigRelease(held);
    swigCopies = null;
  }

  private static void swigRelease(SwigHeldCopy held) {
    boolean last;
    synchronized (held) {
      last = --held.lists == 0;
    }
    if (last)
      held.copy.delete();
  }
%}
// The address of each element, to tell which copies the list still holds.
%javamethodmodifiers swigAddressAt "private";
%extend std::vector<const zentavo::zv_quant_localdef*> {
    jlong swigAddressAt(jint index) const {
        return static_cast<jlong>(reinterpret_cast<std::uintptr_t>($self->at(static_cast<std::size_t>(index))));
    }
}
%typemap(javaout) const zentavo::zv_quant_localdef* const& doGet {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    zv_quant_localdef answer = new zv_quant_localdef(cPtr, false);
    answer.swigKeep(this, swigOwned);
    swigKeepCopyIn(answer);
    return answer;
  }
%typemap(javaout) const zentavo::zv_quant_localdef* doRemove, const zentavo::zv_quant_localdef* doSet {
    long cPtr = $jnicall;
    if (cPtr == 0)
      return null;
    zv_quant_localdef answer = new zv_quant_localdef(cPtr, false);
    answer.swigKeep(this, swigOwned);
    swigKeepCopyIn(answer);
    swigLetGoOf(cPtr);
    return answer;
  }
%typemap(javaout) void doRemoveRange {
    long[] removed = swigAddresses(fromIndex, toIndex);
    $jnicall;
    swigLetGoOf(removed);
  }
%typemap(javaout) void clear {
    $jnicall;
    swigLetGoOfCopies();
  }
%typemap(javadestruct, methodname="delete", methodmodifiers="public synchronized", parameters="") std::vector<const zentavo::zv_quant_localdef*> %{{
    if (swigCPtr != 0) {
      swigFreeOwned();
      swigCPtr = 0;
      swigLetGoOfCopies();
    }
  }

  /** Deletes the C++ object of this class at `swigCPtr`; kestrix.SwigOwned calls it once. */
  private static void swigDelete(long swigCPtr) {
    $jnicall;
  }
%}
%template(VectorLocalModification) std::vector<const zentavo::zv_quant_localdef*>;
%clear const zentavo::zv_quant_localdef* const& x, const zentavo::zv_quant_localdef* const& val;
%clear const zentavo::zv_quant_localdef* const& value;
%clear const std::vector<const zentavo::zv_quant_localdef*>& other;
%clear const zentavo::zv_quant_localdef* const& doGet;
%clear const zentavo::zv_quant_localdef* doRemove, const zentavo::zv_quant_localdef* doSet;
%clear void doRemoveRange;
%clear void clear;
%template(VecMissingValue) std::vector<zentavo::zv_imputation_missing_val>;
%template(VecVecMissingValue) std::vector<std::vector<zentavo::zv_imputation_missing_val>>;
%template(VecImputationPeptideData) std::vector<zentavo::zv_imputation_peptide_data>;
%template(VecVecImputationPeptideData) std::vector<std::vector<zentavo::zv_imputation_peptide_data>>;
%template(VectorMatchRange) std::vector<zentavo::zv_ms1quant_match_range>;
%template(VectorMatchComponent) std::vector<zentavo::zv_ms1quant_match_component>;
%template(VectorMatchFileRecord) std::vector<zentavo::zv_ms1quant_match_component_body::FileRecord>;
%template(SetPeptideQuantKey) std::set<zentavo::zv_peptide_quant_key>;
%template(MapStringMatchRatio) std::map<std::string, zentavo::zv_ms1quant_match_ratio>;
%template(MapStringSetPairIntInt) std::map<std::string, std::set<std::pair<int, int>>>;
%template(MapPairIntIntPairIntInt) std::map<std::pair<int, int>, std::pair<int, int>>;
%template(MapPeptideQuantKeyFitSums) std::map<zentavo::zv_peptide_quant_key, zentavo::zv_ms1quantitation::FitSums>;
